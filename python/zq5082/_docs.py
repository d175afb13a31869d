"""Docstrings and one-line purposes of the driver's command functions, from
the INFO table `make prototypes` writes into _functions.py (the driver's own
rows: each slot's unit, limits, default, description and texts)."""

from ._functions import INFO

_PREFIX = "ZQ5082_"


def _entry(name):
    """The INFO entry of a function named with or without "ZQ5082_", or of a
    setting's stem ("FreqCw": its set function, else its query); None if none."""
    if not isinstance(name, str):
        return None
    if name.startswith(_PREFIX):
        name = name[len(_PREFIX):]
    for candidate in (name, "Set" + name, "Qur" + name):
        if candidate in INFO:
            return INFO[candidate]
    return None


def _number(value):
    return "%.12g" % value


def _sentence(text):
    text = text.strip()
    if not text:
        return ""
    text = text[0].upper() + text[1:]
    return text if text.endswith(".") else text + "."


def purpose(name):
    """What the function (or the setting of a stem) is, in one line of
    English; "" for a name the driver does not have, so that an error message
    never fails for want of it."""
    entry = _entry(name)
    return entry["description"] if entry else ""


def describe(name, scale=1, unit=None):
    """A docstring for the function (or the setting of a stem): its
    description, unit, range, default and texts. With scale and unit, the
    range and default are given in that unit (the driver's value divided by
    scale: describe("SetListDwell", 1e9, "s") in seconds). Raises KeyError,
    naming the function, for a name the driver does not have."""
    entry = _entry(name)
    if entry is None:
        raise KeyError("the driver has no command function or setting named %r" % (name,))
    lines = [_sentence(entry["description"])]
    if unit is None:
        unit = entry.get("unit", "")
        scale = 1
    suffix = " " + unit if unit else ""
    if "lower" in entry and "upper" in entry:
        lines.append("Range: %s to %s%s; a value outside is clamped to it."
                     % (_number(entry["lower"] / scale), _number(entry["upper"] / scale), suffix))
        if "default" in entry:
            lines.append("Default: %s%s." % (_number(entry["default"] / scale), suffix))
    elif unit:
        lines.append("Unit: %s." % unit)
    texts = entry.get("texts")
    if texts:
        lines.append("Values: " + ", ".join('%d "%s"' % (i, t) for i, t in enumerate(texts)) + ".")
        default = entry.get("default")
        if default is not None and 0 <= default < len(texts):
            lines.append('Default: %d "%s".' % (default, texts[int(default)]))
    return "\n".join(lines)


def accepted(name):
    """What a set function takes, in words, for the message of a refused value:
    "0 to 3: 0 "100Hz", 1 "1kHz", ..." for a choice, "9000 to 6000000000 Hz"
    for a number; "" when the rows say nothing of it."""
    entry = _entry(name)
    if entry is None:
        return ""
    texts = entry.get("texts")
    if texts:
        return "%d to %d: %s" % (0, len(texts) - 1, ", ".join('%d "%s"' % (i, t) for i, t in enumerate(texts)))
    if "lower" in entry and "upper" in entry:
        unit = entry.get("unit", "")
        return "%s to %s%s" % (_number(entry["lower"]), _number(entry["upper"]), " " + unit if unit else "")
    return ""
