"""Emits the JSON codecs: a corvane_json::Codec<T> specialisation per schema type (record, struct variant,
string enumeration, union) for the record runtime of corvane_json/record.hpp, and the declarations of the
hooks a schema names without a namespace (the module defines them)."""

from . import cpp
from .model import cpp_member, cpp_variants, one_way, readable_count

_WRITE = {'always': 'field', 'present': 'field_if_present', 'non_empty': 'field_if_non_empty',
          'true': 'field_if_true'}


def includes(schema):
    out = {'"corvane_json/record.hpp"', '<expected>'}
    if any(one_way(decl) for decl in schema.types()):
        out |= {'<cstddef>', '<span>'}
    if any(v.never_written for decl in schema.types() for v in getattr(decl, 'variants', [])):
        out |= {'<cstdio>', '<cstdlib>'}
    return out


def _hook(name, module):
    return '::' + name if '::' in name else '::%s::%s' % (module, name)


def hook_declarations(schema):
    """Declarations of the unqualified hooks, placed in the module's namespace after its types."""
    out = []

    def add(line):
        if line not in out:
            out.append(line)

    for decl in schema.types():
        owners = [(decl.name, decl)] if decl.kind == 'record' else [
            ('%s::%s' % (decl.name, v.name), v) for v in getattr(decl, 'variants', []) if v.fields is not None]
        for type_name, owner in owners:
            if owner.check and '::' not in owner.check:
                add('corvane_base::Result<void, std::string> %s(const %s& record);' % (owner.check, type_name))
            for f in owner.fields:
                field_type = cpp.type_name(f.type, schema.module)
                if f.check and '::' not in f.check:
                    add('corvane_base::Result<void, std::string> %s(const %s& value);' % (f.check, field_type))
                if f.written[0] == 'unless' and '::' not in f.written[1]:
                    add('bool %s(const %s& value);' % (f.written[1], field_type))
    if out:
        out = ['// Hooks the schema names: each module defines its own.'] + out + ['']
    return out


def header(schema):
    out = ['namespace corvane_json {', '']
    for decl in schema.types():
        qualified = '::' + cpp.qualified(decl, schema.module)
        if decl.kind == 'record':
            out += _record(qualified, decl.name, decl, decl, schema.module, '')
        elif decl.kind == 'enum':
            spellings = '%s::k%sSpellings' % (qualified.rsplit('::', 1)[0], decl.name)
            if readable_count(decl) < len(decl.variants):  # the never-read spellings come last
                spellings = 'std::span(%s).first<%d>()' % (spellings, readable_count(decl))
            out += ['template <>', 'struct Codec<%s> {' % qualified,
                    '  static constexpr CodecKind kind = CodecKind::Enumeration;',
                    '  static constexpr EnumSpec spec{%s, %s};' % (cpp.string(decl.name), spellings), '};', '']
            out += _writer(qualified, decl)
        else:
            for v in decl.variants:
                if v.fields is not None:
                    out += _record('%s::%s' % (qualified, v.name), v.name, v, decl, schema.module, decl.name)
            kind = 'ExternalUnion' if decl.external else 'TaggedUnion'
            variants = ['{%s, %s}' % (cpp.string(v.spelling), cpp.string(v.name))
                        for v in cpp_variants(decl)[:readable_count(decl)]]
            out += ['template <>', 'struct Codec<%s> {' % qualified,
                    '  static constexpr CodecKind kind = CodecKind::%s;' % kind,
                    _array('VariantSpec', 'variants', variants),
                    '  static constexpr UnionSpec spec{%s, %s, variants};' % (
                        cpp.string(decl.name), cpp.string(decl.tag) if decl.tag else '{}'),
                    '};', '']
            out += _writer(qualified, decl)
    out.append('}  // namespace corvane_json')
    return out


def _writer(qualified, decl):
    """For an enumeration or union with a never-read or never-written variant, its own `write`: the runtime's
    spec holds only the readable variants, so it could not spell the others, and a never-written variant has
    no JSON form at all: writing one is a fault of the program, which stops it."""
    if not one_way(decl):
        return []
    variants = cpp_variants(decl)
    spellings = '%s::k%sSpellings' % (qualified.rsplit('::', 1)[0], decl.name)
    index = 'static_cast<std::size_t>(value)' if decl.kind == 'enum' else 'value.value.index()'
    out = ['// %s is written here, not by the runtime: the codec table above holds only its readable variants, and a'
           % decl.name, '// never-written variant has no JSON form (writing one is a fault of the program).',
           'template <>', 'inline void write(Writer& w, const %s& value) {' % qualified,
           '  const std::size_t index = %s;' % index]
    for i, v in enumerate(variants):
        if v.never_written:
            message = 'corvane_json: %s::%s is never written to JSON\n' % (decl.name, v.name)
            out += ['  if (index == %d) [[unlikely]] {' % i, '    std::fputs(%s, stderr);' % cpp.string(message),
                    '    std::abort();', '  }']
    if decl.kind == 'enum':
        return out + ['  w.string(%s[index]);' % spellings, '}', '']
    # The variants the switch below writes: those with fields or content that may be written.
    cases = [i for i, v in enumerate(variants)
             if (v.fields is not None or v.content is not None) and not v.never_written]
    if decl.tag is not None:
        out += ['  ObjectWriter o(w);', '  o.field(%s, %s[index]);' % (cpp.string(decl.tag), spellings)]
        if cases:
            out.append('  switch (index) {')
            for i in cases:
                out += ['    case %d:' % i, '      Codec<%s::%s>::write_fields(o, std::get<%d>(value.value));'
                        % (qualified, variants[i].name, i), '      break;']
            out += ['    default:  // a variant without fields: the tag alone', '      break;', '  }']
        return out + ['  o.end();', '}', '']
    out.append('  const std::string_view spelling = %s[index];' % spellings)
    if cases:
        out.append('  switch (index) {')
        for i in cases:
            out += ['    case %d:' % i, '      w.begin_object();', '      w.key(spelling, true);',
                    '      write(w, std::get<%d>(value.value));' % i, '      w.end_object();', '      return;']
        out += ['    default:  // a variant without content: its spelling alone', '      w.string(spelling);',
                '      return;', '  }']
    else:
        out.append('  w.string(spelling);')
    return out + ['}', '']


def _array(element, name, items):
    """`static constexpr std::array<element, N> name = {{...}};`, one item a line when long."""
    head = '  static constexpr std::array<%s, %d> %s = ' % (element, len(items), name)
    one = '%s{{%s}};' % (head, ', '.join(items))
    if len(one) <= cpp.COLUMNS:
        return one
    return '%s{{\n%s  }};' % (head, ''.join('      %s,\n' % item for item in items))


def _presence(f):
    if f.type.kind == 'optional' and not f.required and f.default is None:
        return 'DefaultedInObject'  # like a missing key, a missing trailing element is refused
    if f.default is None:
        return 'Required'
    return 'DefaultedInObject' if f.object_only else 'Defaulted'


def _record(qualified, name, node, decl, module, variant_of):
    """The Codec of a record or of a union's struct variant."""
    fields = [f for f in node.fields if not f.flatten]
    out = ['template <>', 'struct Codec<%s> {' % qualified, '  static constexpr CodecKind kind = CodecKind::Record;']
    entries = []
    for f in fields:
        aliases = '{}'
        if f.also:
            aliases = 'k%sAliases' % ''.join(p.capitalize() for p in f.name.split('_'))
            out.append('  static constexpr std::string_view %s[] = {%s};' % (
                aliases, ', '.join(cpp.string(a) for a in f.also)))
        entries.append('{%s, Presence::%s, %s}' % (cpp.string(f.key), _presence(f), aliases))
    out.append(_array('Field', 'fields', entries) if entries else '  static constexpr std::array<Field, 0> fields = {};')
    out.append('  static constexpr RecordSpec spec{%s, fields, UnknownKeys::%s, %s};' % (
        cpp.string(name), node.unknown.capitalize(), cpp.string(variant_of) if variant_of else '{}'))
    out.append('')
    # Reading: field i of the spec into its member.
    if len(fields) == 1 and not fields[0].check:
        out += ['  static Result<void> read_field(auto& in, std::size_t, %s& r) {' % qualified,
                '    return read(in, r.%s);' % cpp_member(fields[0].name), '  }']
    elif fields:
        out += ['  static Result<void> read_field(auto& in, std::size_t i, %s& r) {' % qualified, '    switch (i) {']
        for i, f in enumerate(fields):
            label = '      case %d:' % i if i + 1 < len(fields) else '      default:'
            member = 'r.' + cpp_member(f.name)
            if f.check:
                out += [label + ' {', '        TRY(read(in, %s));' % member,
                        '        auto checked = %s(%s);' % (_hook(f.check, module), member),
                        '        if (!checked) return std::unexpected(errors::custom(std::move(checked.error())));',
                        '        return {};', '      }']
            else:
                out += [label, '        return read(in, %s);' % member]
        out += ['    }', '  }']
    else:
        out.append('  static Result<void> read_field(auto&, std::size_t, %s&) { return {}; }' % qualified)
    # Writing: the keys in declaration order, each by its write policy.
    body = []
    for f in node.fields:
        member = 'r.' + cpp_member(f.name)
        how, test = f.written
        key = cpp.string(f.key)
        if f.flatten:
            body.append('Codec<%s>::write_fields(o, %s);' % (cpp.type_name(f.type, module, True), member))
        elif how in _WRITE:
            body.append('o.%s(%s, %s);' % (_WRITE[how], key, member))
        elif how == 'not_default':
            body.append('o.field_if(%s != defaults.%s, %s, %s);' % (member, cpp_member(f.name), key, member))
        elif how == 'unless':
            body.append('o.field_if(!%s(%s), %s, %s);' % (_hook(test, module), member, key, member))
    if any(f.written[0] == 'not_default' for f in node.fields):
        body.insert(0, 'static const %s defaults{};' % qualified)
    if body:
        out.append('  static void write_fields(auto& o, const %s& r) {' % qualified)
        out += ['    ' + line for line in body] + ['  }']
    else:
        out.append('  static void write_fields(auto&, const %s&) {}' % qualified)
    if node.check:
        out += ['  static auto check(const %s& r) {' % qualified, '    return %s(r);' % _hook(node.check, module),
                '  }']
    if node.flattened is not None:
        inner = cpp.type_name(node.flattened.type, module, True)
        out += ['  using Flattened = %s;' % inner, '  static %s& flattened(%s& r) {' % (inner, qualified),
                '    return r.%s;' % cpp_member(node.flattened.name), '  }']
    return out + ['};', '']
