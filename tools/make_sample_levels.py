#!/usr/bin/env python3
"""Writes the sample level files of game/Resources.

Member values in level files are the members' bytes in memory order ("b0,b1,...,"), so the
levels are generated from readable values here rather than written by hand. Usage:
    python3 tools/make_sample_levels.py            # rewrites the files
    python3 tools/make_sample_levels.py --check    # fails when a file differs from its output
"""
import struct
import sys
from pathlib import Path
from xml.sax.saxutils import quoteattr

STRING = "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >"
VEC3 = "struct TVector3<float>"


def encode(fmt, *values):
    return "".join(f"{b}," for b in struct.pack("<" + fmt, *values))


def vec3(x, y, z):
    return (VEC3, encode("fff", x, y, z))


def text(value):
    return (STRING, value)


def component(name, members=(), indent="      "):
    if not members:
        return f"{indent}<{name}/>\n"
    lines = [f"{indent}<{name}>\n"]
    for member, (type_name, value) in members:
        lines.append(f"{indent}  <{member} Value={quoteattr(value)} Type={quoteattr(type_name)}/>\n")
    lines.append(f"{indent}</{name}>\n")
    return "".join(lines)


def game_object(name, components, **attributes):
    attrs = "".join(f" {key}={quoteattr(str(value))}" for key, value in attributes.items())
    return f"    <{name}{attrs}>\n" + "".join(components) + f"    </{name}>\n"


def level(scene, layers):
    out = [f"<{scene}>\n"]
    for layer, objects in layers:
        out.append(f"  <{layer}>\n" + "".join(objects) + f"  </{layer}>\n")
    out.append(f"</{scene}>\n")
    return "".join(out)


def morvane_logo():
    return level("MorvaneLogo", [
        ("Main", [
            game_object("MainCamera", [
                component("Transform", [("m_WorldPosition", vec3(0, 0, 10))]),
                component("Camera", [("m_LookAtDirection", vec3(0, 0, -1)), ("m_CameraUp", vec3(0, 1, 0))]),
            ], Id=1),
            game_object("Logo", [
                component("Transform", [
                    ("m_Name", text("Transform")),
                    ("m_WorldPosition", vec3(0, 0, 0)),
                    ("m_WorldRotation", vec3(0, 0, 0)),
                    ("m_WorldScale", vec3(2, 2, 2)),
                ]),
                component("ReactiveComponent"),
            ], Tag="Logo"),
        ]),
    ])


LEVELS = {"game/Resources/Level_MorvaneLogo.xml": morvane_logo}


def main():
    root = Path(__file__).resolve().parent.parent
    check = "--check" in sys.argv[1:]
    stale = []
    for relative, make in LEVELS.items():
        path = root / relative
        content = make()
        if check:
            if not path.exists() or path.read_text() != content:
                stale.append(relative)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(content)
    if stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
