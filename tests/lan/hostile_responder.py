"""A responder that answers the LAN search with everything a broken or
hostile device may send: over mDNS (unicast to the asker, port 5353 shared)
packets cut short, looping and forward compression pointers, counts far
beyond the packet, data lengths past its end, then a flood of answers naming
hundreds of made-up instruments; to the portmapper broadcast, garbage, a
reply cut short and replies to other calls. Prints "ready" once listening.

    hostile_responder.py FLOOD ADDRESS
"""
import socket
import struct
import sys

import dns_packets

FLOOD = int(sys.argv[1])
ADDRESS = sys.argv[2]  # the interface to join the group on

mdns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
mdns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
mdns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
mdns.bind(("0.0.0.0", 5353))
mdns.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                socket.inet_aton("224.0.0.251") + socket.inet_aton(ADDRESS))
pm = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
pm.bind(("0.0.0.0", 111))
print("ready", flush=True)

import select

while True:
    ready, _, _ = select.select([mdns, pm], [], [])
    for s in ready:
        data, peer = s.recvfrom(9000)
        if s is mdns:
            if len(data) < 12 or data[2] & 0x80:
                continue  # a response: not asked of us
            for make in dns_packets.HOSTILE.values():
                mdns.sendto(make(), peer)
            for packet in dns_packets.flood(FLOOD):
                mdns.sendto(packet, peer)
            mdns.sendto(b"\xff" * 9000, peer)
        else:
            xid = data[:4] if len(data) >= 4 else b"\0\0\0\0"
            other = struct.pack(">I", (struct.unpack(">I", xid)[0] + 1) & 0xFFFFFFFF)
            pm.sendto(b"\x01\x02", peer)
            pm.sendto(xid + struct.pack(">IIII", 1, 0, 0, 0), peer)  # cut before the status
            pm.sendto(other + struct.pack(">IIIIII", 1, 0, 0, 0, 0, 4242), peer)
            pm.sendto(xid + struct.pack(">IIIIII", 1, 0, 0, 0, 0, 0x10000), peer)
