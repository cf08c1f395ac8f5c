#!/usr/bin/env python3
"""The interface generator's reading of definitions: layouts as the wire
has them, and definitions it must refuse rather than generate."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "ipc_gen"))
import ipc_gen  # noqa: E402

HEAD = "namespace a::b\nprefix a.b\n"


class LayoutTest(unittest.TestCase):
    def test_fields_pack_as_the_wire_lays_them_out(self):
        module = ipc_gen.parse(HEAD + """
record R 48
  a: flag
  b: flag
  c: uint32
  d: file
  e: endpoint
  f: string
  g: flag
end
""")
        fields = {f.name: (f.offset, f.bit) for f in module.records["R"].fields}
        # Two flags share a byte; a u32 after them at 12, the handle at 16,
        # the endpoint (8 bytes, 4-aligned) at 20, the pointer at 32, and a
        # flag after it opens a byte of its own: 41 bytes, rounded to 48.
        self.assertEqual(fields, {"a": (8, 0), "b": (8, 1), "c": (12, 0), "d": (16, 0),
                                  "e": (20, 0), "f": (32, 0), "g": (40, 0)})


    def test_optional_numbers_take_a_presence_bit_beside_the_flags(self):
        module = ipc_gen.parse(HEAD + """
type Id int32 where value > 0
record R 48
  a: flag
  b: optional<uint32>
  c: Id
  d: optional<token>
  e: optional<data_pipe_consumer>
end
""")
        fields = {f.name: (f.offset, f.flag_offset, f.flag_bit) for f in module.records["R"].fields}
        # a and b's presence share the byte at 8; b's value at 12, c at 16,
        # d's presence opens a byte at 20 and its 16 bytes start at 24;
        # e is a pointer that may be 0, at 40: 48 bytes.
        self.assertEqual(fields["b"], (12, 8, 1))
        self.assertEqual(fields["c"][0], 16)
        self.assertEqual(fields["d"], (24, 20, 0))
        self.assertEqual(fields["e"][0], 40)
        self.assertEqual(module.records["R"].flag_bytes, {8: 2, 20: 1})


class GapTest(unittest.TestCase):
    def test_a_range_held_for_later_methods_keeps_the_table_in_step(self):
        module = ipc_gen.parse(HEAD + """
record E 8
end
record A 16
  ok: flag = false
end
interface I
  0 M 0x1 oneway E
  7 N 0x2 reply E -> A else defaults
end
""")
        self.assertEqual([m.ordinal for m in module.interfaces[0].methods], [0, 7])
        header, source = ipc_gen.generate(module, "x.ipcdef", "x.h")
        # The reply is checked against N's own entry, the table's second.
        self.assertIn("kIMethods[1], reply", source)
        self.assertNotIn("kIMethods[7]", source)


class RefusalTest(unittest.TestCase):
    CASES = [
        ("a size the fields do not give", "record R 24\n  a: flag\nend\n", "lays out as 16"),
        ("an unknown kind", "record R 16\n  a: int8\nend\n", "unknown kind"),
        ("an ordinal out of order", "record E 8\nend\ninterface I\n  1 M 0x1 oneway E\nend\n",
         "out of order"),
        ("an ordinal going back",
         "record E 8\nend\ninterface I\n  0 M 0x1 oneway E\n  5 N 0x2 oneway E\n"
         "  3 O 0x3 oneway E\nend\n", "out of order"),
        ("a repeated id",
         "record E 8\nend\ninterface I\n  0 M 0x1 oneway E\n  1 N 0x1 oneway E\nend\n",
         "repeated message id"),
        ("a one-way method with a reply",
         "record E 8\nend\ninterface I\n  0 M 0x1 oneway E -> E\nend\n", "only methods"),
        ("a reply method without one", "record E 8\nend\ninterface I\n  0 M 0x1 reply E\nend\n",
         "only methods"),
        ("an undefined record", "interface I\n  0 M 0x1 oneway E\nend\n", "no record"),
        ("a struct used as parameters",
         "struct S 8\nend\ninterface I\n  0 M 0x1 oneway S\nend\n", "no record"),
        ("a block left open", "record E 8\n", "missing 'end'"),
        ("an optional text", "record R 16\n  a: optional<string>\nend\n", "unknown kind"),
        ("an array of a struct held by pointer",
         "struct S 8\nend\nrecord R 16\n  a: array<S>\nend\n", "unknown kind"),
        ("an empty enum", "enum E\nend\n", "is empty"),
        ("defaults a reply field lacks",
         "record E 8\nend\nrecord A 16\n  a: int32\nend\n"
         "interface I\n  0 M 0x1 reply E -> A else defaults\nend\n", "has no default"),
        ("defaults for a sync reply",
         "record E 8\nend\ninterface I\n  0 M 0x1 sync E -> E else defaults\nend\n",
         "only an asynchronous reply"),
    ]

    def test_refused(self):
        for what, text, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(ipc_gen.DefinitionError) as caught:
                    ipc_gen.parse(HEAD + text)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
