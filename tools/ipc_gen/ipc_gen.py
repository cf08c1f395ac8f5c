#!/usr/bin/env python3
"""Turns an interface definition file (*.ipcdef) into C++ proxies, stubs and
validators on platform::ipc.

Usage: ipc_gen.py DEFINITIONS OUT_HEADER OUT_SOURCE INCLUDE_PATH

The definition format, one statement a line, '#' starts a comment:

  namespace brivanel::wire          C++ namespace of what is generated
  prefix brivanel.wire              interface full names: PREFIX.Name
  include "platform/net/x.h"        an extra header the types need

  struct Name SIZE                  a record that is also a C++ type
    field_name: kind                (owned through std::unique_ptr)
  end
  record Name SIZE                  a parameter record: its fields become
    field_name: kind                the method's parameters
  end
  interface Name [associated]
    ORDINAL Method ID oneway PARAMS
    ORDINAL Method ID reply PARAMS -> REPLY
    ORDINAL Method ID sync PARAMS -> REPLY
  end

SIZE is the record's size in bytes, checked against the layout the fields
give (8-byte header, each field at the next multiple of its alignment,
flags packed as bits, the size rounded up to 8). Ordinals run from 0 in
order; ids are unique within an interface.

Kinds: flag, int32, uint32, int64, float64, string (UTF-8), bytes,
string16, string_array, string16_array, file_path, rectf, cloneable,
transferable, port, file, endpoint, remote<C++ interface>, or the name of
a struct defined above.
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
MOVED = {"string", "bytes", "string16", "string_array", "string16_array", "file_path",
         "cloneable", "transferable", "port", "file", "endpoint"}


class DefinitionError(Exception):
    pass


class Field:
    def __init__(self, name, kind, line):
        self.name, self.kind, self.line = name, kind, line
        self.offset = 0
        self.bit = 0


class Record:
    def __init__(self, name, size, is_struct, line):
        self.name, self.size, self.is_struct, self.line = name, size, is_struct, line
        self.fields = []


class Method:
    def __init__(self, ordinal, name, mid, kind, params, reply, line):
        self.ordinal, self.name, self.id, self.kind = ordinal, name, mid, kind
        self.params, self.reply, self.line = params, reply, line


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


def kind_info(module, kind):
    if kind in KINDS:
        return KINDS[kind]
    match = re.fullmatch(r"remote<([\w:]+)>", kind)
    if match:
        return (8, 4, f"platform::ipc::PendingRemote<{match.group(1)}>", "kEndpoint")
    record = module.records.get(kind)
    if record and record.is_struct:
        return (8, 8, f"std::unique_ptr<{kind}>", "kRecord")
    return None


def lay_out(module, record):
    offset = 8
    bits_at, bits_used = None, 8
    for field in record.fields:
        info = kind_info(module, field.kind)
        if info is None:
            raise DefinitionError(f"line {field.line}: unknown kind '{field.kind}'")
        size, align, _, _ = info
        if field.kind == "flag":
            if bits_used == 8:
                bits_at, bits_used = offset, 0
                offset += 1
            field.offset, field.bit = bits_at, bits_used
            bits_used += 1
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
                else:
                    ids = [m.id for m in current.methods]
                    if len(set(ids)) != len(ids):
                        raise DefinitionError(f"line {current.line}: repeated message id")
                current = None
                continue
            if isinstance(current, Record):
                match = re.fullmatch(r"(\w+):\s*(\S+)", line)
                if not match:
                    raise DefinitionError(f"line {number}: expected 'name: kind'")
                current.fields.append(Field(match.group(1), match.group(2), number))
                continue
            match = re.fullmatch(
                r"(\d+)\s+(\w+)\s+(0x[0-9A-Fa-f]{1,8}|\d+)\s+(oneway|reply|sync)\s+(\w+)"
                r"(?:\s*->\s*(\w+))?", line)
            if not match:
                raise DefinitionError(f"line {number}: expected 'ORDINAL Name ID KIND PARAMS'")
            ordinal, name, mid, kind, params, reply = match.groups()
            if int(ordinal) != len(current.methods):
                raise DefinitionError(f"line {number}: ordinal {ordinal} out of order")
            if (kind == "oneway") != (reply is None):
                raise DefinitionError(f"line {number}: only methods with a reply name one")
            for used in (params, reply):
                if used is not None and (used not in module.records or module.records[used].is_struct):
                    raise DefinitionError(f"line {number}: no record '{used}'")
            current.methods.append(Method(int(ordinal), name, int(mid, 0), kind,
                                          module.records[params],
                                          module.records[reply] if reply else None, number))
            continue
        if words[0] == "namespace" and len(words) == 2:
            module.namespace = words[1]
        elif words[0] == "prefix" and len(words) == 2:
            module.prefix = words[1]
        elif words[0] == "include" and len(words) == 2:
            module.includes.append(words[1].strip('"'))
        elif words[0] in ("struct", "record") and len(words) == 3:
            if words[1] in module.records:
                raise DefinitionError(f"line {number}: {words[1]} defined twice")
            current = Record(words[1], int(words[2]), words[0] == "struct", number)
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
    return module


def cpp_type(module, kind):
    return kind_info(module, kind)[2]


def param_type(module, field):
    return cpp_type(module, field.kind)


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


def moved(module, field, expr):
    info = kind_info(module, field.kind)
    if field.kind in MOVED or info[3] in ("kRecord", "kEndpoint") or field.kind == "rectf":
        return f"std::move({expr})"
    return expr


def write_field(module, field, base, value, lines, indent):
    at = f"{base} + {field.offset}"
    k = field.kind
    pad = " " * indent
    if k == "flag":
        lines.append(f"{pad}w.Flag({at}, {field.bit}, {value});")
    elif k in ("int32", "uint32", "int64", "float64"):
        lines.append(f"{pad}w.Pod<{cpp_type(module, k)}>({at}, {value});")
    elif k == "string":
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
    elif k.startswith("remote<"):
        lines.append(f"{pad}ok = w.Endpoint({at}, {value}.PassPipe()) && ok;")
    else:
        lines.append(f"{pad}ok = {value} && Write{k}(w, {at}, *{value}) && ok;")


def read_field(module, field, base, var, lines, indent, fail):
    at = f"{base} + {field.offset}"
    k = field.kind
    pad = " " * indent
    t = cpp_type(module, k)
    if k == "flag":
        lines.append(f"{pad}bool {var} = rd.Flag({at}, {field.bit});")
    elif k in ("int32", "uint32", "int64", "float64"):
        lines.append(f"{pad}{t} {var} = rd.Pod<{t}>({at});")
    elif k in ("string", "bytes", "string16", "string_array", "string16_array", "file_path"):
        method = {"string": "Text", "bytes": "Bytes", "string16": "Text16",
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
    elif k == "file":
        lines.append(f"{pad}{t} {var} = rd.Handle({at});")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    elif k == "endpoint":
        lines.append(f"{pad}{t} {var} = rd.Endpoint({at});")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    elif k.startswith("remote<"):
        lines.append(f"{pad}{t} {var}(rd.Endpoint({at}));")
        lines.append(f"{pad}if (!{var}.is_valid()) {fail}")
    else:
        lines.append(f"{pad}{t} {var};")
        lines.append(f"{pad}if (!Read{k}(rd, {at}, &{var})) {fail}")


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
                "platform/ipc/associated_interface.h", "platform/ipc/channel.h",
                "platform/ipc/cloneable_message.h",
                "platform/ipc/interface_pipe.h", "platform/ipc/message.h",
                "platform/ipc/records.h", "platform/ui/geometry.h"] + module.includes:
        h.append(f'#include "{inc}"')
    h.append("")
    h.append(f"namespace {module.namespace} {{")
    h.append("")

    # Structs.
    for record in module.order:
        if not record.is_struct:
            continue
        h.append(f"// {record.size} bytes on the wire.")
        h.append(f"struct {record.name} {{")
        h.append(f"  {record.name}() = default;")
        h.append(f"  {record.name}({record.name}&&) noexcept = default;")
        h.append(f"  {record.name}& operator=({record.name}&&) noexcept = default;")
        for field in record.fields:
            t = cpp_type(module, field.kind)
            init = " = false" if t == "bool" else (" = 0" if field.kind in ("int32", "uint32", "int64", "float64") else "")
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
    c.append("#include <optional>")
    c.append("#include <utility>")
    c.append("")
    c.append('#include "platform/base/logging.h"')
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
                nested = f", &{schema_name(module.records[field.kind])}" if kind == "kRecord" else ""
                c.append(f"    {{FieldKind::{kind}, {field.offset}{nested}}},  // {field.name}")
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
        c.append(f"bool Read{record.name}(RecordReader& rd, size_t field, std::unique_ptr<{record.name}>* out) {{")
        c.append("  const size_t r = rd.Follow(field);")
        c.append(f"  auto value = std::make_unique<{record.name}>();")
        lines = []
        for f in record.fields:
            read_field(module, f, "r", f"v_{f.name}", lines, 2, "return false;")
            lines.append(f"  value->{f.name} = {moved(module, f, 'v_' + f.name)};")
        c.extend(lines)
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
            c.append(f"  const ValidationError error = ValidateReply(k{n}Methods[{m.ordinal}], reply, sync);")
            c.append(f"  if (error != ValidationError::kNone) return {n}Refused({m.ordinal}, true, error);")
            c.append("  RecordReader rd(reply);")
            c.append("  [[maybe_unused]] const size_t r = kMessageHeaderSize;")
            lines = []
            fail = f"return {n}Refused({m.ordinal}, true, ValidationError::kDeserialization);"
            for f in reply.fields:
                read_field(module, f, "r", f"v_{f.name}", lines, 2, fail)
            for f in reply.fields:
                lines.append(f"  *out_{f.name} = {moved(module, f, 'v_' + f.name)};")
            c.extend(lines)
            c.append("  return true;")
            c.append("}")
            c.append("")
            # The reply's arrival at an asynchronous caller.
            c.append(f"void {n}On{m.name}Reply(std::weak_ptr<bool> alive, platform::ipc::Endpoint* endpoint,")
            c.append(f"    {n}::{m.name}Callback callback, std::optional<Message> reply) {{")
            c.append("  // A dropped reply never reaches the caller.")
            c.append("  if (!reply) return;")
            for f in reply.fields:
                c.append(f"  {param_type(module, f)} v_{f.name}{{}};")
            outs_call = "".join(f", &v_{f.name}" for f in reply.fields)
            c.append(f"  if (!{n}Read{m.name}Reply(*reply, false{outs_call})) {{")
            c.append("    if (alive.lock())")
            c.append("      endpoint->Close(platform::ipc::kDisconnectBadMessage,")
            c.append("                      platform::ipc::kBadMessageDescription);")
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
