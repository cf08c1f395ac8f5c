#!/usr/bin/env python3
"""Turns an interface definition file (*.ipcdef) into C++ proxies, stubs and
validators on platform::ipc.

Usage: ipc_gen.py DEFINITIONS OUT_HEADER OUT_SOURCE INCLUDE_PATH

The definition format, one statement a line, '#' starts a comment:

  namespace brivanel::wire          C++ namespace of what is generated
  prefix brivanel.wire              interface full names: PREFIX.Name
  include "platform/net/x.h"        an extra header the types need
  using platform::ipc::PendingRemote  a using-declaration in the namespace
  const uint32 kName = EXPR         a constant (EXPR is C++)
  type Name KIND where EXPR         KIND under another name, its values
                                    checked on receipt (`value` in EXPR)
  enum Name                         an int32 enumeration; a received
    kValue = N                      value must be one listed
  end

  struct Name SIZE [by_value]       a record that is also a C++ type
    field_name: kind [= DEFAULT]    (owned through std::unique_ptr, or held
    check EXPR                      by value); DEFAULT is C++
  end
  record Name SIZE                  a parameter record: its fields become
    field_name: kind                the method's parameters
    check EXPR                      checked on receipt, fields by name
  end
  interface Name [associated]
    ORDINAL Method ID oneway PARAMS
    ORDINAL Method ID reply PARAMS -> REPLY [else defaults]
    ORDINAL Method ID sync PARAMS -> REPLY
  end

SIZE is the record's size in bytes, checked against the layout the fields
give (8-byte header, each field at the next multiple of its alignment,
flags packed as bits, the size rounded up to 8). Ordinals run from 0 and
rise (a gap holds a range for methods to come); ids are unique within an interface.

"else defaults": a reply that never comes (the pipe closed, the request
dropped) or is refused still runs the callback, with the reply record's
field defaults.

Kinds: flag, int32, uint32, int64, float64, string (UTF-8), bytestring
(std::string, any bytes), bytes, string16, string_array, string16_array,
file_path, rectf, cloneable, transferable, port, file, endpoint,
remote<C++ interface>, url (a valid URL in canonical form), token (an
unguessable token, never empty), data_pipe_consumer, optional<K> for K a
number, a token, a data_pipe_consumer or a remote (its own empty state:
no std::optional), array<S> for a by-value struct S, the name of a struct,
enum or type defined above.

An optional number or token is a presence flag and the value, which must
be all zeros when absent; an optional object a pointer that may be 0; an
optional descriptor the index 0xFFFFFFFF. The bits of a flag byte that no
flag uses must be 0.
"""

import re
import sys

# kind -> (size, alignment, C++ type, schema kind)
KINDS = {
    "flag": (0, 1, "bool", "kPod"),
    "int32": (4, 4, "int32_t", "kPod"),
    "uint32": (4, 4, "uint32_t", "kPod"),
    "int64": (8, 8, "int64_t", "kPod"),
    "float64": (8, 8, "double", "kPod"),
    "string": (8, 8, "std::string", "kText"),
    "bytes": (8, 8, "std::vector<uint8_t>", "kBytes"),
    "string16": (8, 8, "std::u16string", "kText16"),
    "string_array": (8, 8, "std::vector<std::string>", "kTextArray"),
    "string16_array": (8, 8, "std::vector<std::u16string>", "kText16Array"),
    "file_path": (8, 8, "platform::base::FilePath", "kFilePath"),
    "rectf": (8, 8, "platform::ui::RectF", "kRect"),
    "cloneable": (8, 8, "platform::ipc::CloneableMessage", "kMessage"),
    "transferable": (8, 8, "platform::ipc::CloneableMessage", "kMessage"),
    "port": (8, 8, "platform::ipc::MessagePortChannel", "kPort"),
    "file": (4, 4, "platform::ipc::ScopedFd", "kHandle"),
    "endpoint": (8, 4, "platform::ipc::PipeHandle", "kEndpoint"),
}
POD_KINDS = {"int32", "uint32", "int64", "float64"}
INLINE_OPTIONAL = POD_KINDS | {"token"}
KINDS.update({
    "bytestring": (8, 8, "std::string", "kBytes"),
    "url": (8, 8, "platform::base::Url", "kText"),
    "token": (16, 8, "platform::base::UnguessableToken", "kPod"),
    "data_pipe_consumer": (8, 8, "platform::ipc::DataPipeConsumerHandle", "kDataPipe"),
})
NO_OPTION = "0xFFFFFFFFu"
MOVED = {"bytestring", "url", "data_pipe_consumer", "string", "bytes", "string16", "string_array", "string16_array", "file_path",
         "cloneable", "transferable", "port", "file", "endpoint"}


class DefinitionError(Exception):
    pass


class Field:
    def __init__(self, name, kind, line, default=None):
        self.name, self.kind, self.line, self.default = name, kind, line, default
        self.offset = 0
        self.bit = 0
        # An inline optional's presence flag.
        self.flag_offset = 0
        self.flag_bit = 0


class Record:
    def __init__(self, name, size, is_struct, line):
        self.name, self.size, self.is_struct, self.line = name, size, is_struct, line
        self.fields = []
        self.checks = []
        self.by_value = False
        # Offset of each flag byte -> how many of its bits are used.
        self.flag_bytes = {}


class Method:
    def __init__(self, ordinal, name, mid, kind, params, reply, line):
        self.ordinal, self.name, self.id, self.kind = ordinal, name, mid, kind
        self.params, self.reply, self.line = params, reply, line
        self.else_defaults = False


class Interface:
    def __init__(self, name, associated, line):
        self.name, self.associated, self.line = name, associated, line
        self.methods = []


class Module:
    def __init__(self):
        self.namespace = None
        self.prefix = None
        self.includes = []
        self.records = {}
        self.order = []
        self.interfaces = []
        self.usings = []
        self.consts = []
        self.types = {}
        self.enums = {}
        self.enum_order = []


class Enum:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.values = []


class Type:
    def __init__(self, name, base, check, line):
        self.name, self.base, self.check, self.line = name, base, check, line


def base_kind(module, kind):
    """The kind a type alias stands for (the kind itself otherwise)."""
    while kind in module.types:
        kind = module.types[kind].base
    return kind


def optional_of(kind):
    match = re.fullmatch(r"optional<(.+)>", kind)
    return match.group(1) if match else None


def array_of(kind):
    match = re.fullmatch(r"array<(\w+)>", kind)
    return match.group(1) if match else None


def remote_of(kind):
    match = re.fullmatch(r"remote<([\w:]+)>", kind)
    return match.group(1) if match else None


def kind_info(module, kind):
    kind = base_kind(module, kind)
    if kind in KINDS:
        return KINDS[kind]
    inner = optional_of(kind)
    if inner is not None:
        inner = base_kind(module, inner)
        if remote_of(inner):
            return kind_info(module, inner)
        if inner in INLINE_OPTIONAL or inner == "data_pipe_consumer":
            size, align, t, schema = KINDS[inner]
            return (size, align, f"std::optional<{t}>", schema)
        return None
    if remote_of(kind):
        return (8, 4, f"platform::ipc::PendingRemote<{remote_of(kind)}>", "kEndpoint")
    element = array_of(kind)
    if element is not None:
        record = module.records.get(element)
        if record and record.is_struct and record.by_value:
            return (8, 8, f"std::vector<{element}>", "kRecordArray")
        return None
    if kind in module.enums:
        return (4, 4, kind, "kPod")
    record = module.records.get(kind)
    if record and record.is_struct:
        return (8, 8, kind if record.by_value else f"std::unique_ptr<{kind}>", "kRecord")
    return None


def nullable(module, kind):
    inner = optional_of(base_kind(module, kind))
    return inner is not None and base_kind(module, inner) not in INLINE_OPTIONAL


def inline_optional(module, kind):
    inner = optional_of(base_kind(module, kind))
    return inner is not None and base_kind(module, inner) in INLINE_OPTIONAL


def lay_out(module, record):
    offset = 8
    bits_at, bits_used = None, 8
    for field in record.fields:
        info = kind_info(module, field.kind)
        if info is None:
            raise DefinitionError(f"line {field.line}: unknown kind '{field.kind}'")
        size, align, _, _ = info
        if base_kind(module, field.kind) == "flag" or inline_optional(module, field.kind):
            if bits_used == 8:
                bits_at, bits_used = offset, 0
                offset += 1
            if inline_optional(module, field.kind):
                field.flag_offset, field.flag_bit = bits_at, bits_used
            else:
                field.offset, field.bit = bits_at, bits_used
            bits_used += 1
            record.flag_bytes[bits_at] = bits_used
            if not inline_optional(module, field.kind):
                continue
        bits_used = 8
        offset = (offset + align - 1) // align * align
        field.offset = offset
        offset += size
    size = (offset + 7) // 8 * 8
    if size != record.size:
        raise DefinitionError(
            f"line {record.line}: record {record.name} lays out as {size} bytes, not {record.size}")


def parse(text):
    module = Module()
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if current is not None:
            if words == ["end"]:
                if isinstance(current, Record):
                    lay_out(module, current)
                elif isinstance(current, Enum):
                    if not current.values:
                        raise DefinitionError(f"line {current.line}: enum {current.name} is empty")
                else:
                    ids = [m.id for m in current.methods]
                    if len(set(ids)) != len(ids):
                        raise DefinitionError(f"line {current.line}: repeated message id")
                current = None
                continue
            if isinstance(current, Enum):
                match = re.fullmatch(r"(k\w+)\s*=\s*(-?\d+)", line)
                if not match:
                    raise DefinitionError(f"line {number}: expected 'kName = NUMBER'")
                current.values.append((match.group(1), int(match.group(2))))
                continue
            if isinstance(current, Record):
                if words[0] == "check" and len(words) > 1:
                    current.checks.append(line[len("check"):].strip())
                    continue
                match = re.fullmatch(r"(\w+):\s*(\S+)(?:\s*=\s*(.+))?", line)
                if not match:
                    raise DefinitionError(f"line {number}: expected 'name: kind'")
                current.fields.append(Field(match.group(1), match.group(2), number, match.group(3)))
                continue
            match = re.fullmatch(
                r"(\d+)\s+(\w+)\s+(0x[0-9A-Fa-f]{1,8}|\d+)\s+(oneway|reply|sync)\s+(\w+)"
                r"(?:\s*->\s*(\w+))?(\s+else\s+defaults)?", line)
            if not match:
                raise DefinitionError(f"line {number}: expected 'ORDINAL Name ID KIND PARAMS'")
            ordinal, name, mid, kind, params, reply, else_defaults = match.groups()
            # Ordinals rise; a gap is a range held for methods still to come.
            if current.methods and int(ordinal) <= current.methods[-1].ordinal:
                raise DefinitionError(f"line {number}: ordinal {ordinal} out of order")
            if not current.methods and int(ordinal) != 0:
                raise DefinitionError(f"line {number}: ordinal {ordinal} out of order")
            if (kind == "oneway") != (reply is None):
                raise DefinitionError(f"line {number}: only methods with a reply name one")
            if else_defaults and kind != "reply":
                raise DefinitionError(f"line {number}: only an asynchronous reply has defaults")
            for used in (params, reply):
                if used is not None and (used not in module.records or module.records[used].is_struct):
                    raise DefinitionError(f"line {number}: no record '{used}'")
            method = Method(int(ordinal), name, int(mid, 0), kind, module.records[params],
                            module.records[reply] if reply else None, number)
            method.else_defaults = bool(else_defaults)
            current.methods.append(method)
            continue
        if words[0] == "namespace" and len(words) == 2:
            module.namespace = words[1]
        elif words[0] == "prefix" and len(words) == 2:
            module.prefix = words[1]
        elif words[0] == "include" and len(words) == 2:
            module.includes.append(words[1].strip('"'))
        elif words[0] == "using" and len(words) == 2:
            module.usings.append(words[1])
        elif words[0] == "const":
            match = re.fullmatch(r"const\s+(\w+)\s+(k\w+)\s*=\s*(.+)", line)
            if not match or match.group(1) not in POD_KINDS:
                raise DefinitionError(f"line {number}: expected 'const NUMBER_KIND kName = EXPR'")
            module.consts.append((KINDS[match.group(1)][2], match.group(2), match.group(3)))
        elif words[0] == "type":
            match = re.fullmatch(r"type\s+(\w+)\s+(\S+)\s+where\s+(.+)", line)
            if not match:
                raise DefinitionError(f"line {number}: expected 'type Name KIND where EXPR'")
            name, base, check = match.groups()
            if kind_info(module, base) is None or base_kind(module, base) in ("flag",):
                raise DefinitionError(f"line {number}: unknown kind '{base}'")
            module.types[name] = Type(name, base, check, number)
        elif words[0] == "enum" and len(words) == 2:
            current = Enum(words[1], number)
            module.enums[words[1]] = current
            module.enum_order.append(current)
        elif words[0] in ("struct", "record") and len(words) in (3, 4):
            if words[1] in module.records:
                raise DefinitionError(f"line {number}: {words[1]} defined twice")
            if len(words) == 4 and (words[0] != "struct" or words[3] != "by_value"):
                raise DefinitionError(f"line {number}: cannot read '{line}'")
            current = Record(words[1], int(words[2]), words[0] == "struct", number)
            current.by_value = len(words) == 4
            module.records[words[1]] = current
            module.order.append(current)
        elif words[0] == "interface" and len(words) in (2, 3):
            if len(words) == 3 and words[2] != "associated":
                raise DefinitionError(f"line {number}: expected 'associated'")
            current = Interface(words[1], len(words) == 3, number)
            module.interfaces.append(current)
        else:
            raise DefinitionError(f"line {number}: cannot read '{line}'")
    if current is not None:
        raise DefinitionError("missing 'end'")
    if not module.namespace or not module.prefix:
        raise DefinitionError("the namespace and the prefix are required")
    for iface in module.interfaces:
        for method in iface.methods:
            if method.else_defaults:
                for field in method.reply.fields:
                    if field.default is None:
                        raise DefinitionError(
                            f"line {method.line}: reply field '{field.name}' has no default")
    return module


def cpp_type(module, kind):
    return kind_info(module, kind)[2]


def param_type(module, field):
    return cpp_type(module, field.kind)


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


def moved(module, field, expr):
    k = base_kind(module, field.kind)
    if k in ("flag",) or k in POD_KINDS or k in module.enums or k == "token":
        return expr
    return f"std::move({expr})"


def write_field(module, field, base, value, lines, indent, kind=None):
    at = f"{base} + {field.offset}"
    k = base_kind(module, kind or field.kind)
    pad = " " * indent
    inner = optional_of(k)
    if inner is not None:
        inner = base_kind(module, inner)
        if inner in INLINE_OPTIONAL:
            lines.append(f"{pad}if ({value}) {{")
            lines.append(f"{pad}  w.Flag({base} + {field.flag_offset}, {field.flag_bit}, true);")
            write_field(module, field, base, f"(*{value})", lines, indent + 2, inner)
            lines.append(f"{pad}}}")
        elif inner == "data_pipe_consumer":
            lines.append(f"{pad}if ({value} && {value}->is_valid())")
            lines.append(f"{pad}  ok = w.DataPipeConsumer({at}, std::move(*{value})) && ok;")
        else:  # a remote: its own empty state
            lines.append(f"{pad}if ({value}.is_valid())")
            lines.append(f"{pad}  ok = w.Endpoint({at}, {value}.PassPipe()) && ok;")
            lines.append(f"{pad}else")
            lines.append(f"{pad}  w.Pod<uint32_t>({at}, {NO_OPTION});")
        return
    if k == "flag":
        lines.append(f"{pad}w.Flag({at}, {field.bit}, {value});")
    elif k in POD_KINDS:
        lines.append(f"{pad}w.Pod<{cpp_type(module, k)}>({at}, {value});")
    elif k in module.enums:
        lines.append(f"{pad}w.Pod<int32_t>({at}, static_cast<int32_t>({value}));")
    elif k == "token":
        lines.append(f"{pad}w.Pod<uint64_t>({at}, {value}.GetHighForSerialization());")
        lines.append(f"{pad}w.Pod<uint64_t>({at} + 8, {value}.GetLowForSerialization());")
    elif k == "url":
        lines.append(f"{pad}w.Text({at}, {value}.possibly_invalid_spec());")
    elif k in ("string", "bytestring"):
        lines.append(f"{pad}w.Text({at}, {value});")
    elif k == "bytes":
        lines.append(f"{pad}w.Bytes({at}, {value});")
    elif k == "string16":
        lines.append(f"{pad}w.Text16({at}, {value});")
    elif k == "string_array":
        lines.append(f"{pad}w.TextArray({at}, {value});")
    elif k == "string16_array":
        lines.append(f"{pad}w.Text16Array({at}, {value});")
    elif k == "file_path":
        lines.append(f"{pad}w.FilePath({at}, {value});")
    elif k == "rectf":
        lines.append(f"{pad}w.Rect({at}, {{{value}.x(), {value}.y(), {value}.width(), {value}.height()}});")
    elif k in ("cloneable", "transferable"):
        lines.append(f"{pad}w.Message({at}, std::move({value}));")
    elif k == "port":
        lines.append(f"{pad}ok = w.Port({at}, std::move({value})) && ok;")
    elif k == "file":
        lines.append(f"{pad}ok = w.Handle({at}, std::move({value})) && ok;")
    elif k == "endpoint":
        lines.append(f"{pad}ok = w.Endpoint({at}, std::move({value})) && ok;")
    elif k == "data_pipe_consumer":
        lines.append(f"{pad}ok = w.DataPipeConsumer({at}, std::move({value})) && ok;")
    elif remote_of(k):
        lines.append(f"{pad}ok = w.Endpoint({at}, {value}.PassPipe()) && ok;")
    elif array_of(k):
        element = array_of(k)
        lines.append(f"{pad}{{")
        lines.append(f"{pad}  const size_t elements = w.PointerArray({at}, {value}.size());")
        lines.append(f"{pad}  for (size_t i = 0; i < {value}.size(); ++i)")
        lines.append(f"{pad}    ok = Write{element}(w, elements + i * 8, {value}[i]) && ok;")
        lines.append(f"{pad}}}")
    elif module.records[k].by_value:
        lines.append(f"{pad}ok = Write{k}(w, {at}, {value}) && ok;")
    else:
        lines.append(f"{pad}ok = {value} && Write{k}(w, {at}, *{value}) && ok;")


def read_field(module, field, base, var, lines, indent, fail, kind=None):
    at = f"{base} + {field.offset}"
    k = base_kind(module, kind or field.kind)
    pad = " " * indent
    t = cpp_type(module, k)
    inner = optional_of(k)
    if inner is not None:
        inner = base_kind(module, inner)
        if inner in INLINE_OPTIONAL:
            size = KINDS[inner][0]
            lines.append(f"{pad}{t} {var};")
            lines.append(f"{pad}if (rd.Flag({base} + {field.flag_offset}, {field.flag_bit})) {{")
            read_field(module, field, base, f"{var}_value", lines, indent + 2, fail, inner)
            lines.append(f"{pad}  {var} = {var}_value;")
            lines.append(f"{pad}}} else if (!rd.IsZero({at}, {size})) {{")
            lines.append(f"{pad}  // An absent value has one encoding.")
            lines.append(f"{pad}  {fail}")
            lines.append(f"{pad}}}")
        elif inner == "data_pipe_consumer":
            lines.append(f"{pad}{t} {var};")
            lines.append(f"{pad}if (rd.Pod<uint64_t>({at}) != 0) {{")
            read_field(module, field, base, f"{var}_value", lines, indent + 2, fail, inner)
            lines.append(f"{pad}  {var} = std::move({var}_value);")
            lines.append(f"{pad}}}")
        else:
            lines.append(f"{pad}{t} {var}(rd.Endpoint({at}));")
            lines.append(f"{pad}// Absent, or a socket a pipe runs on.")
            lines.append(f"{pad}if (!{var}.is_valid() && rd.Pod<uint32_t>({at}) != "
                         f"platform::ipc::records::kNoHandle) {fail}")
        return
    if k == "flag":
        lines.append(f"{pad}bool {var} = rd.Flag({at}, {field.bit});")
    elif k in POD_KINDS:
        lines.append(f"{pad}{t} {var} = rd.Pod<{t}>({at});")
    elif k in module.enums:
        values = " || ".join(f"{var}_raw == {n}" for _, n in module.enums[k].values)
        lines.append(f"{pad}const int32_t {var}_raw = rd.Pod<int32_t>({at});")
        lines.append(f"{pad}if (!({values})) {fail}")
        lines.append(f"{pad}{t} {var} = static_cast<{t}>({var}_raw);")
    elif k == "token":
        lines.append(f"{pad}const std::optional<{t}> {var}_token =")
        lines.append(f"{pad}    {t}::Deserialize(rd.Pod<uint64_t>({at}), rd.Pod<uint64_t>({at} + 8));")
        lines.append(f"{pad}if (!{var}_token) {fail}")
        lines.append(f"{pad}{t} {var} = *{var}_token;")
    elif k == "url":
        lines.append(f"{pad}const std::string {var}_text = rd.Text({at});")
        lines.append(f"{pad}{t} {var}({var}_text);")
        lines.append(f"{pad}// A sender only ever has valid URLs in canonical form.")
        lines.append(f"{pad}if (!{var}.is_valid() || {var}.spec() != {var}_text) {fail}")
    elif k in ("string", "bytestring", "bytes", "string16", "string_array", "string16_array",
               "file_path"):
        method = {"string": "Text", "bytestring": "Text", "bytes": "Bytes", "string16": "Text16",
                  "string_array": "TextArray", "string16_array": "Text16Array",
                  "file_path": "FilePath"}[k]
        lines.append(f"{pad}{t} {var} = rd.{method}({at});")
    elif k == "rectf":
        lines.append(f"{pad}const std::array<float, 4> {var}_xywh = rd.Rect({at});")
        lines.append(f"{pad}// A rectangle is never negative in size.")
        lines.append(f"{pad}if ({var}_xywh[2] < 0 || {var}_xywh[3] < 0) {fail}")
        lines.append(f"{pad}{t} {var}({var}_xywh[0], {var}_xywh[1], {var}_xywh[2], {var}_xywh[3]);")
    elif k in ("cloneable", "transferable"):
        ports = "true" if k == "transferable" else "false"
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}if (!rd.Message({at}, {ports}, &{var})) {fail}")
    elif k == "port":
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}if (!rd.Port({at}, &{var})) {fail}")
    elif k == "data_pipe_consumer":
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}if (!rd.DataPipeConsumer({at}, &{var})) {fail}")
    elif k == "file":
        lines.append(f"{pad}{t} {var} = rd.Handle({at});")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    elif k == "endpoint":
        lines.append(f"{pad}{t} {var} = rd.Endpoint({at});")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    elif remote_of(k):
        lines.append(f"{pad}{t} {var}(rd.Endpoint({at}));")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    elif array_of(k):
        element = array_of(k)
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}{{")
        lines.append(f"{pad}  size_t count = 0;")
        lines.append(f"{pad}  const size_t elements = rd.Elements({at}, &count);")
        lines.append(f"{pad}  {var}.reserve(count);")
        lines.append(f"{pad}  for (size_t i = 0; i < count; ++i) {{")
        lines.append(f"{pad}    {element} element;")
        lines.append(f"{pad}    if (!Read{element}(rd, elements + i * 8, &element)) {fail}")
        lines.append(f"{pad}    {var}.push_back(std::move(element));")
        lines.append(f"{pad}  }}")
        lines.append(f"{pad}}}")
    else:
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}if (!Read{k}(rd, {at}, &{var})) {fail}")
    # The value checks of the field's named types, outermost first.
    if kind is None:
        name = field.kind
        while name in module.types:
            alias = module.types[name]
            lines.append(f"{pad}// {alias.name}: {alias.check}")
            lines.append(f"{pad}if (!([](const {t}& value) {{ return {alias.check}; }})({var})) {fail}")
            name = alias.base


def read_checks(module, record, base, prefix, lines, indent, fail):
    """A record's checks once its fields are read: unused flag bits, then
    the checks that name its fields."""
    pad = " " * indent
    for offset, used in sorted(record.flag_bytes.items()):
        if used < 8:
            lines.append(f"{pad}if ((rd.Pod<uint8_t>({base} + {offset}) >> {used}) != 0) {fail}")
    for check in record.checks:
        named = [f for f in record.fields if re.search(rf"\b{f.name}\b", check)]
        params = ", ".join(f"const {cpp_type(module, f.kind)}& {f.name}" for f in named)
        args = ", ".join(f"{prefix}{f.name}" for f in named)
        lines.append(f"{pad}if (!([]({params}) {{ return {check}; }})({args})) {fail}")


def params_decl(module, record, names=True):
    return [f"{param_type(module, f)} {f.name}" for f in record.fields]


def callback_type(module, method):
    args = ", ".join(f"{param_type(module, f)} {f.name}" for f in method.reply.fields)
    return f"platform::base::OnceCallback<void({args})>"


def method_decls(module, iface, method, virtual_suffix):
    """Declarations of a method's operations (async form, then blocking)."""
    args = params_decl(module, method.params)
    out = []
    if method.kind == "oneway":
        out.append(f"void {method.name}({', '.join(args)}){virtual_suffix}")
    else:
        out.append(f"void {method.name}({', '.join(args + [f'{method.name}Callback callback'])}){virtual_suffix}")
    return out


def blocking_args(module, method):
    return params_decl(module, method.params) + [
        f"{param_type(module, f)}* out_{f.name}" for f in method.reply.fields]


def schema_name(record):
    return f"k{record.name}Record"


def generate(module, source_name, include_path):
    h = []
    c = []
    guard_includes = [
        "<array>", "<cstdint>", "<memory>", "<optional>", "<string>", "<string_view>", "<vector>",
    ]
    h.append(f"// Generated by tools/ipc_gen/ipc_gen.py from {source_name}. Do not edit.")
    h.append("#pragma once")
    h.append("")
    for inc in guard_includes:
        h.append(f"#include {inc}")
    h.append("")
    for inc in ["platform/base/callback.h", "platform/base/file_path.h",
                "platform/base/unguessable_token.h", "platform/base/url.h",
                "platform/ipc/data_pipe.h",
                "platform/ipc/associated_interface.h", "platform/ipc/channel.h",
                "platform/ipc/cloneable_message.h",
                "platform/ipc/interface_pipe.h", "platform/ipc/message.h",
                "platform/ipc/records.h", "platform/ui/geometry.h"] + module.includes:
        h.append(f'#include "{inc}"')
    h.append("")
    h.append(f"namespace {module.namespace} {{")
    h.append("")
    for using in module.usings:
        h.append(f"using {using};")
    if module.usings:
        h.append("")
    for t, name, value in module.consts:
        h.append(f"inline constexpr {t} {name} = {value};")
    if module.consts:
        h.append("")
    for enum in module.enum_order:
        values = ", ".join(f"{name} = {n}" for name, n in enum.values)
        h.append(f"enum class {enum.name} : int32_t {{ {values} }};")
        h.append(f"inline constexpr int32_t kMax{enum.name} = {max(n for _, n in enum.values)};")
        h.append("")

    # Structs.
    for record in module.order:
        if not record.is_struct:
            continue
        h.append(f"// {record.size} bytes on the wire.")
        h.append(f"struct {record.name} {{")
        if not record.by_value:
            h.append(f"  {record.name}() = default;")
            h.append(f"  {record.name}({record.name}&&) noexcept = default;")
            h.append(f"  {record.name}& operator=({record.name}&&) noexcept = default;")
        for field in record.fields:
            t = cpp_type(module, field.kind)
            k = base_kind(module, field.kind)
            if field.default is not None:
                init = f" = {field.default}"
            elif t == "bool":
                init = " = false"
            elif k in POD_KINDS:
                init = " = 0"
            elif k in module.enums:
                init = "{}"
            else:
                init = ""
            h.append(f"  {t} {field.name}{init};")
        h.append("};")
        h.append("")

    for iface in module.interfaces:
        full = f"{module.prefix}.{iface.name}"
        h.append(f"class {iface.name} {{")
        h.append(" public:")
        h.append(f'  static constexpr std::string_view kName = "{full}";')
        h.append(f"  // Rides its frame's channel, in order with the frame's other messages.")
        h.append(f"  static constexpr bool kAssociated = {'true' if iface.associated else 'false'};")
        for m in iface.methods:
            h.append(f"  static constexpr uint32_t k{m.name}Ordinal = {m.ordinal};")
            h.append(f"  static constexpr uint32_t k{m.name}Id = 0x{m.id:08X}u;")
        h.append("  class Proxy;")
        h.append("  class Stub;")
        h.append("")
        h.append("  // The methods' table, for the validator.")
        h.append("  static const platform::ipc::records::InterfaceSpec& Spec();")
        h.append("  // Whether a request (or one-way message) is one of this interface's,")
        h.append("  // whole and sound.")
        h.append("  static platform::ipc::records::ValidationError ValidateRequest(")
        h.append("      const platform::ipc::Message& message, bool expects_reply);")
        h.append("")
        for m in iface.methods:
            if m.kind != "oneway":
                h.append(f"  using {m.name}Callback = {callback_type(module, m)};")
        h.append("")
        h.append(f"  virtual ~{iface.name}() = default;")
        for m in iface.methods:
            for decl in method_decls(module, iface, m, " = 0;"):
                h.append(f"  virtual {decl}")
            if m.kind == "sync":
                h.append("  // Blocks until the reply; false (the outs untouched) when none came.")
                h.append("  // Only the proxy implements it.")
                h.append(f"  virtual bool {m.name}({', '.join(blocking_args(module, m))});")
        h.append("};")
        h.append("")
        h.append(f"class {iface.name}::Proxy : public {iface.name} {{")
        h.append(" public:")
        h.append("  explicit Proxy(platform::ipc::Endpoint* endpoint) : endpoint_(endpoint) {}")
        h.append("  // The message a call sends (the flags of its asynchronous form by")
        h.append("  // default); none when a descriptor or pipe it carries is missing or")
        h.append("  // cannot travel.")
        for m in iface.methods:
            default_flags = "0" if m.kind == "oneway" else "platform::ipc::records::kFlagExpectsReply"
            sig = ", ".join(params_decl(module, m.params) + [f"uint32_t flags = {default_flags}"])
            h.append(f"  static std::optional<platform::ipc::Message> Build{m.name}({sig});")
        for m in iface.methods:
            for decl in method_decls(module, iface, m, " override;"):
                h.append(f"  {decl}")
            if m.kind == "sync":
                h.append(f"  bool {m.name}({', '.join(blocking_args(module, m))}) override;")
        h.append("")
        h.append(" private:")
        h.append("  platform::ipc::Endpoint* const endpoint_;")
        h.append("  // Replies that arrive after the proxy is gone close nothing.")
        h.append("  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);")
        h.append("};")
        h.append("")
        h.append(f"class {iface.name}::Stub {{")
        h.append(" public:")
        h.append("  // False for a message refused (reported, the implementation not called).")
        h.append(f"  static bool Accept({iface.name}* impl, platform::ipc::Message message,")
        h.append("                     platform::ipc::Responder responder);")
        h.append("};")
        h.append("")
    h.append(f"}}  // namespace {module.namespace}")
    h.append("")

    # Source.
    c.append(f"// Generated by tools/ipc_gen/ipc_gen.py from {source_name}. Do not edit.")
    c.append(f'#include "{include_path}"')
    c.append("")
    c.append("#include <algorithm>")
    c.append("#include <optional>")
    c.append("#include <utility>")
    c.append("")
    c.append('#include "platform/base/logging.h"')
    c.append('#include "platform/base/strings.h"')
    c.append('#include "platform/ipc/names.h"')
    c.append("")
    c.append(f"namespace {module.namespace} {{")
    c.append("")
    c.append("namespace {")
    c.append("")
    c.append("using platform::ipc::Message;")
    c.append("using platform::ipc::Responder;")
    c.append("using namespace platform::ipc::records;")
    c.append("")
    for record in module.order:
        if record.fields:
            c.append(f"constexpr FieldSpec k{record.name}Fields[] = {{")
            for field in record.fields:
                kind = kind_info(module, field.kind)[3]
                k = base_kind(module, field.kind)
                if kind == "kRecord":
                    nested = f"&{schema_name(module.records[k])}"
                elif kind == "kRecordArray":
                    nested = f"&{schema_name(module.records[array_of(k)])}"
                else:
                    nested = "nullptr"
                extra = f", {nested}" if nested != "nullptr" else ""
                if nullable(module, field.kind):
                    extra = f", {nested}, true"
                c.append(f"    {{FieldKind::{kind}, {field.offset}{extra}}},  // {field.name}")
            c.append("};")
            fields = f"k{record.name}Fields"
        else:
            fields = "std::span<const FieldSpec>()"
        c.append(f'constexpr RecordSpec {schema_name(record)}{{"{record.name}", {record.size}, {fields}}};')
        c.append("")
    # Struct writers and readers.
    for record in module.order:
        if not record.is_struct:
            continue
        c.append(f"bool Write{record.name}(RecordWriter& w, size_t field, {record.name}& value) {{")
        c.append("  bool ok = true;")
        c.append(f"  [[maybe_unused]] const size_t r = w.Record({record.size});")
        c.append("  w.Point(field, r);")
        lines = []
        for f in record.fields:
            write_field(module, f, "r", f"value.{f.name}", lines, 2)
        c.extend(lines)
        c.append("  return ok;")
        c.append("}")
        c.append("")
        out_type = record.name if record.by_value else f"std::unique_ptr<{record.name}>"
        c.append(f"bool Read{record.name}(RecordReader& rd, size_t field, {out_type}* out) {{")
        c.append("  [[maybe_unused]] const size_t r = rd.Follow(field);")
        if record.by_value:
            c.append(f"  {record.name}* value = out;")
        else:
            c.append(f"  auto value = std::make_unique<{record.name}>();")
        lines = []
        for f in record.fields:
            read_field(module, f, "r", f"v_{f.name}", lines, 2, "return false;")
        read_checks(module, record, "r", "v_", lines, 2, "return false;")
        for f in record.fields:
            lines.append(f"  value->{f.name} = {moved(module, f, 'v_' + f.name)};")
        c.extend(lines)
        if not record.by_value:
            c.append("  *out = std::move(value);")
        c.append("  return true;")
        c.append("}")
        c.append("")
    c.append("}  // namespace")
    c.append("")

    for iface in module.interfaces:
        n = iface.name
        c.append(f"// {n} " + "-" * max(1, 74 - len(n)))
        c.append("")
        c.append("namespace {")
        c.append("")
        c.append(f"constexpr MethodSpec k{n}Methods[] = {{")
        for m in iface.methods:
            kind = {"oneway": "kOneWay", "reply": "kReply", "sync": "kSync"}[m.kind]
            reply = f"&{schema_name(m.reply)}" if m.reply else "nullptr"
            c.append(f'    {{"{m.name}", {m.ordinal}, 0x{m.id:08X}u, MethodKind::{kind}, &{schema_name(m.params)}, {reply}}},')
        c.append("};")
        c.append(f"constexpr InterfaceSpec k{n}Spec{{{n}::kName, k{n}Methods}};")
        c.append("")
        c.append(f"bool {n}Refused(int32_t ordinal, bool is_reply, ValidationError error) {{")
        c.append(f"  ReportBadMessage({{std::string({n}::kName), ordinal, is_reply, error}});")
        c.append("  return false;")
        c.append("}")
        c.append("")
        for m in iface.methods:
            if m.kind == "oneway":
                continue
            reply = m.reply
            # The receiving side's reply, built around the request's id.
            args = ", ".join(f"{param_type(module, f)} {f.name}" for f in reply.fields)
            c.append(f"void {n}{m.name}Reply(Responder responder, bool sync{', ' if args else ''}{args}) {{")
            c.append(f"  RecordWriter w(kFlagIsReply | (sync ? kFlagIsSync : 0));")
            c.append("  [[maybe_unused]] bool ok = true;")
            c.append(f"  [[maybe_unused]] const size_t r = w.Record({reply.size});")
            lines = []
            for f in reply.fields:
                write_field(module, f, "r", f.name, lines, 2)
            c.extend(lines)
            c.append(f"  std::move(responder).Reply(w.Finish({n}::k{m.name}Id));")
            c.append("}")
            c.append("")
            # The calling side's reading of the reply.
            outs = ", ".join(f"{param_type(module, f)}* out_{f.name}" for f in reply.fields)
            c.append(f"bool {n}Read{m.name}Reply(Message& reply, bool sync{', ' if outs else ''}{outs}) {{")
            c.append(f"  const ValidationError error = ValidateReply(k{n}Methods[{iface.methods.index(m)}], reply, sync);")
            c.append(f"  if (error != ValidationError::kNone) return {n}Refused({m.ordinal}, true, error);")
            c.append("  RecordReader rd(reply);")
            c.append("  [[maybe_unused]] const size_t r = kMessageHeaderSize;")
            lines = []
            fail = f"return {n}Refused({m.ordinal}, true, ValidationError::kDeserialization);"
            for f in reply.fields:
                read_field(module, f, "r", f"v_{f.name}", lines, 2, fail)
            read_checks(module, reply, "r", "v_", lines, 2, fail)
            for f in reply.fields:
                lines.append(f"  *out_{f.name} = {moved(module, f, 'v_' + f.name)};")
            c.extend(lines)
            c.append("  return true;")
            c.append("}")
            c.append("")
            # The reply's arrival at an asynchronous caller.
            c.append(f"void {n}On{m.name}Reply(std::weak_ptr<bool> alive, platform::ipc::Endpoint* endpoint,")
            c.append(f"    {n}::{m.name}Callback callback, std::optional<Message> reply) {{")
            defaults = ", ".join(f.default for f in reply.fields) if m.else_defaults else None
            if m.else_defaults:
                c.append("  // The caller hears the defaults when no reply comes.")
                c.append("  if (!reply) {")
                c.append(f"    std::move(callback).Run({defaults});")
                c.append("    return;")
                c.append("  }")
            else:
                c.append("  // A dropped reply never reaches the caller.")
                c.append("  if (!reply) return;")
            for f in reply.fields:
                c.append(f"  {param_type(module, f)} v_{f.name}{{}};")
            outs_call = "".join(f", &v_{f.name}" for f in reply.fields)
            c.append(f"  if (!{n}Read{m.name}Reply(*reply, false{outs_call})) {{")
            c.append("    if (alive.lock())")
            c.append("      endpoint->Close(platform::ipc::kDisconnectBadMessage,")
            c.append("                      platform::ipc::kBadMessageDescription);")
            if m.else_defaults:
                c.append(f"    std::move(callback).Run({defaults});")
            c.append("    return;")
            c.append("  }")
            run_args = ", ".join(moved(module, f, "v_" + f.name) for f in reply.fields)
            c.append(f"  std::move(callback).Run({run_args});")
            c.append("}")
            c.append("")
        c.append("}  // namespace")
        c.append("")
        c.append(f"const InterfaceSpec& {n}::Spec() {{ return k{n}Spec; }}")
        c.append("")
        c.append(f"ValidationError {n}::ValidateRequest(const Message& message, bool expects_reply) {{")
        c.append("  const MethodSpec* method = nullptr;")
        c.append(f"  return platform::ipc::records::ValidateRequest(k{n}Spec, message, expects_reply, &method);")
        c.append("}")
        c.append("")
        # Blocking forms in the base: only proxies implement them.
        for m in iface.methods:
            if m.kind != "sync":
                continue
            c.append(f"bool {n}::{m.name}({', '.join(blocking_args(module, m))}) {{")
            c.append(f"  LOG(ERROR) << \"{n}.{m.name}: the blocking form is the proxy's\";")
            c.append("  return false;")
            c.append("}")
            c.append("")
        # Proxy: the message built, then sent.
        for m in iface.methods:
            params = m.params
            default_flags = "0" if m.kind == "oneway" else "kFlagExpectsReply"
            sig = ", ".join(params_decl(module, params) + ["uint32_t flags"])
            c.append(f"std::optional<Message> {n}::Proxy::Build{m.name}({sig}) {{")
            c.append("  RecordWriter w(flags);")
            c.append("  bool ok = true;")
            c.append(f"  [[maybe_unused]] const size_t r = w.Record({params.size});")
            lines = []
            for f in params.fields:
                write_field(module, f, "r", f.name, lines, 2)
            c.extend(lines)
            c.append("  if (!ok) {")
            c.append(f"    LOG(ERROR) << \"{n}.{m.name}: a descriptor or pipe is missing or cannot travel\";")
            c.append("    return std::nullopt;")
            c.append("  }")
            c.append(f"  return w.Finish(k{m.name}Id);")
            c.append("}")
            c.append("")
            call = ", ".join(moved(module, f, f.name) for f in params.fields)
            for blocking in ([False, True] if m.kind == "sync" else [False]):
                flags = "kFlagExpectsReply | kFlagIsSync" if blocking else default_flags
                build = f"Build{m.name}({call}{', ' if call else ''}{flags})"
                if blocking:
                    c.append(f"bool {n}::Proxy::{m.name}({', '.join(blocking_args(module, m))}) {{")
                    c.append(f"  std::optional<Message> request = {build};")
                    c.append("  if (!request) return false;")
                    c.append(f"  std::optional<Message> reply = endpoint_->SendSyncRequest(std::move(*request));")
                    c.append("  if (!reply) return false;")
                    for f in m.reply.fields:
                        c.append(f"  {param_type(module, f)} v_{f.name}{{}};")
                    outs_call = "".join(f", &v_{f.name}" for f in m.reply.fields)
                    c.append(f"  if (!{n}Read{m.name}Reply(*reply, true{outs_call})) {{")
                    c.append("    endpoint_->Close(platform::ipc::kDisconnectBadMessage,")
                    c.append("                     platform::ipc::kBadMessageDescription);")
                    c.append("    return false;")
                    c.append("  }")
                    for f in m.reply.fields:
                        c.append(f"  *out_{f.name} = {moved(module, f, 'v_' + f.name)};")
                    c.append("  return true;")
                else:
                    extra = [] if m.kind == "oneway" else [f"{m.name}Callback callback"]
                    c.append(f"void {n}::Proxy::{m.name}({', '.join(params_decl(module, params) + extra)}) {{")
                    c.append(f"  std::optional<Message> request = {build};")
                    c.append("  if (!request) return;")
                    if m.kind == "oneway":
                        c.append("  endpoint_->Send(std::move(*request));")
                    else:
                        c.append("  endpoint_->SendRequest(")
                        c.append("      std::move(*request),")
                        c.append(f"      platform::base::BindOnce(&{n}On{m.name}Reply, std::weak_ptr<bool>(alive_), endpoint_,")
                        c.append("                               std::move(callback)));")
                c.append("}")
                c.append("")
        # Stub.
        c.append(f"bool {n}::Stub::Accept({n}* impl, Message message, Responder responder) {{")
        c.append("  const MethodSpec* method = nullptr;")
        c.append("  const ValidationError error =")
        c.append(f"      platform::ipc::records::ValidateRequest(k{n}Spec, message, responder.is_valid(), &method);")
        c.append("  if (error != ValidationError::kNone)")
        c.append(f"    return {n}Refused(method ? static_cast<int32_t>(method->ordinal) : -1, false, error);")
        c.append("  [[maybe_unused]] const bool sync = (MessageFlags(message) & kFlagIsSync) != 0;")
        c.append("  RecordReader rd(message);")
        c.append("  [[maybe_unused]] const size_t r = kMessageHeaderSize;")
        c.append("  switch (method->ordinal) {")
        for m in iface.methods:
            c.append(f"    case {m.ordinal}: {{")
            lines = []
            fail = f"return {n}Refused({m.ordinal}, false, ValidationError::kDeserialization);"
            for f in m.params.fields:
                read_field(module, f, "r", f"p_{f.name}", lines, 6, fail)
            read_checks(module, m.params, "r", "p_", lines, 6, fail)
            c.extend(lines)
            args = [moved(module, f, "p_" + f.name) for f in m.params.fields]
            if m.kind != "oneway":
                args.append(f"platform::base::BindOnce(&{n}{m.name}Reply, std::move(responder), sync)")
            c.append(f"      impl->{m.name}({', '.join(args)});")
            c.append("      return true;")
            c.append("    }")
        c.append("  }")
        c.append(f"  return {n}Refused(-1, false, ValidationError::kUnknownMessage);")
        c.append("}")
        c.append("")
    c.append(f"}}  // namespace {module.namespace}")
    c.append("")
    return "\n".join(h), "\n".join(c)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    source, out_h, out_cc, include_path = argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    try:
        module = parse(text)
    except DefinitionError as error:
        sys.stderr.write(f"{source}: {error}\n")
        return 1
    header, body = generate(module, source.rsplit("/", 1)[-1], include_path)
    for path, content in ((out_h, header), (out_cc, body)):
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == content:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
