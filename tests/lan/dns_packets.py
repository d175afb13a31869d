"""Hand-built DNS packets for the LAN search's tests: good answers, and the
hostile ones a responder on the network may send (cut short, looping name
compression, counts far beyond the packet, floods). Written from RFC 1035's
wire format, independently of the driver's reader.
"""
import struct

A, PTR, TXT, AAAA, SRV = 1, 12, 16, 28, 33


def name(dotted):
    out = b""
    for label in dotted.split("."):
        raw = label.encode()
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def header(ident=0, flags=0x8400, qd=0, an=0, ns=0, ar=0):
    return struct.pack(">HHHHHH", ident, flags, qd, an, ns, ar)


def record(owner, rtype, data, ttl=120, klass=1):
    owner = owner if isinstance(owner, bytes) else name(owner)
    return owner + struct.pack(">HHIH", rtype, klass, ttl, len(data)) + data


def ptr(owner, target):
    return record(owner, PTR, name(target))


def srv(owner, port, target):
    return record(owner, SRV, struct.pack(">HHH", 0, 0, port) + name(target))


def a(owner, address):
    return record(owner, A, bytes(int(x) for x in address.split(".")))


def txt(owner, *texts):
    return record(owner, TXT, b"".join(bytes([len(t)]) + t.encode() for t in texts))


def answer(instance, service, host, address, port, ident=0):
    """A full answer: PTR of the service, SRV, TXT and the host's A."""
    full = f"{instance}.{service}.local"
    records = [ptr(f"{service}.local", full), srv(full, port, host), txt(full, "txtvers=1"), a(host, address)]
    return header(ident, an=1, ar=3) + b"".join(records)


def query(*services, ident=0):
    body = b"".join(name(f"{s}.local") + struct.pack(">HH", PTR, 1) for s in services)
    return header(ident, flags=0, qd=len(services)) + body


def truncated():
    whole = answer("cut", "_scpi-raw._tcp", "cut.local", "10.82.0.200", 5025)
    return whole[: len(whole) - 7]


def pointer_loop():
    """An answer whose owner name is a compression pointer to itself, then one
    where two pointers point at each other."""
    selfish = header(an=1) + b"\xc0\x0c" + struct.pack(">HHIH", PTR, 1, 120, 2) + b"\xc0\x0c"
    return selfish


def pointer_pair():
    # Offsets 12 and 14: each a pointer to the other.
    return header(an=1) + b"\xc0\x0e\xc0\x0c" + struct.pack(">HHIH", A, 1, 120, 4) + b"\x0a\x52\x00\xc8"


def forward_pointer():
    return header(an=1) + b"\xc0\x20" + struct.pack(">HHIH", A, 1, 120, 4) + b"\x0a\x52\x00\xc9" + name("far.local")


def oversized_counts():
    """Counts of 65535 in every section over one real record."""
    rec = a("big.local", "10.82.0.202")
    return struct.pack(">HHHHHH", 0, 0x8400, 0, 0xFFFF, 0xFFFF, 0xFFFF) + rec


def long_rdata():
    """A record claiming more data than the packet holds."""
    return header(an=1) + name("x.local") + struct.pack(">HHIH", A, 1, 120, 0xFFFF) + b"\x0a\x52"


def flood(count, first=0):
    """`count` distinct instances on distinct made-up hosts, as separate packets."""
    out = []
    for i in range(first, first + count):
        host = f"flood{i}.local"
        address = f"10.99.{(i >> 8) & 0xFF}.{i & 0xFF}"
        out.append(answer(f"flood{i}", "_scpi-raw._tcp", host, address, 5025))
    return out


HOSTILE = {
    "truncated": truncated,
    "pointer_loop": pointer_loop,
    "pointer_pair": pointer_pair,
    "forward_pointer": forward_pointer,
    "oversized_counts": oversized_counts,
    "long_rdata": long_rdata,
}
