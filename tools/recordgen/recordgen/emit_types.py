"""Emits the C++ declarations: structs for records, enum classes with to_string and parse for string
enumerations, a struct holding a std::variant of one struct per variant for unions."""

from . import cpp
from .model import INTEGER_RANGES, cpp_member, cpp_variants, snake

_SCALAR = set(INTEGER_RANGES) | {'f64', 'bool', 'array', 'tuple'}


def header_includes(schema):
    std = {'<compare>', '<cstdint>', '<string>', '<string_view>'}
    for decl in schema.types():
        if decl.kind != 'record':
            std |= {'<array>', '<optional>'}
        if decl.kind == 'union':
            std.add('<variant>')
        for t in _types(decl):
            std |= {'optional': {'<optional>'}, 'list': {'<vector>'}, 'map': {'<map>'},
                    'array': {'<array>'}, 'tuple': {'<tuple>'},
                    'any': {'"corvane_json/value.hpp"'}}.get(t.kind, set())
    return std


def _types(decl):
    """Every type that occurs in a declaration, nested ones included."""
    fields = list(getattr(decl, 'fields', []))
    stack = []
    for v in getattr(decl, 'variants', []):
        fields += v.fields or []
        stack += [v.content] if v.content is not None else []
    stack += [f.type for f in fields] + [f.shape for f in fields if f.shape is not None]
    while stack:
        t = stack.pop()
        yield t
        stack += t.args


def forward_declarations(schema):
    """The records and unions that a list or map names before they are defined: they are declared first."""
    seen, ahead = set(), []
    for decl in schema.types():
        seen.add(decl.name)
        for t in _types(decl):
            if t.kind == 'named' and t.decl.kind in ('record', 'union') and t.decl.name not in seen:
                if t.decl.name not in ahead:
                    ahead.append(t.decl.name)
    return ahead


def declarations(schema):
    ahead = forward_declarations(schema)
    out = ['struct %s;' % name for name in ahead] + ([''] if ahead else [])
    for decl in schema.types():
        if decl.kind == 'union':
            out += _union(decl, schema.module, declared=decl.name in ahead)
        else:
            out += {'record': _record, 'enum': _enum}[decl.kind](decl, schema.module)
        out.append('')
    return out


def _record(decl, module):
    return cpp.doc_comment(decl.doc, 0) + _struct(decl.name, decl.fields, module, 0, ())


def _struct(name, fields, module, indent, qualify):
    pad = ' ' * indent
    out = ['%sstruct %s {' % (pad, name)]
    for f in fields:
        out += cpp.doc_comment(f.doc, indent + 2)
        out.append('%s  %s %s%s;' % (pad, cpp.type_name(f.type, module, qualify), cpp_member(f.name),
                                      initializer(f, module, qualify)))
    if fields:
        out.append('')
    out.append('%s  friend bool operator==(const %s&, const %s&) = default;' % (pad, name, name))
    out.append('%s};' % pad)
    return out


def initializer(f, module, qualify=()):
    """The default member initialiser: the schema's default, or value-initialisation for scalars."""
    t, d = f.type, f.default
    inner = t.args[0] if t.kind == 'optional' else t
    enum_typed = t.kind == 'named' and t.decl.kind == 'enum'
    if d is not None and d.kind == 'default' and t.kind == 'named' and t.decl.kind == 'extern':
        return '{}'  # an enumeration of another schema is a scalar too: `= default` value-initialises it
    if d is None or d.kind in ('default', 'empty', 'none') or (d.kind == 'string' and not d.text):
        return '{}' if t.kind in _SCALAR or enum_typed else ''
    if d.kind in ('true', 'false'):
        value = d.kind
    elif d.kind == 'number':
        value = cpp.integer(d.text, inner.kind) if inner.kind in INTEGER_RANGES else cpp.real(d.text)
        if inner.kind == 'usize' or (t.kind == 'optional' and inner.kind in INTEGER_RANGES):
            value = '%s{%s}' % (cpp.type_name(inner, module), value)
    elif d.kind == 'string':
        value = cpp.string(d.text)
        if inner.kind == 'verbatim':
            value = '%s{%s}' % (cpp.type_name(inner, module), value)
    else:  # a unit variant of an enumeration or a union
        type_ = cpp.type_name(inner, module, qualify)
        value = '%s::%s' % (type_, d.text)
        if inner.decl.kind == 'union':
            value = '%s{%s{}}' % (type_, value)
    return ' = ' + value


def _spellings(decl):
    """The spellings in C++ order: the spelling of enumerator (or alternative) i is element i."""
    return cpp.braced_list('inline constexpr std::array<std::string_view, %d> k%sSpellings = '
                           % (len(decl.variants), decl.name), [cpp.string(v.spelling) for v in cpp_variants(decl)],
                           0)


def parse_function(decl):
    return 'parse_' + snake(decl.name)


def _enum(decl, module):
    out = cpp.doc_comment(decl.doc, 0) + ['enum class %s {' % decl.name]
    for v in cpp_variants(decl):
        out += cpp.doc_comment(v.doc, 2) + ['  %s,' % v.name]
    out += ['};', _spellings(decl),
            'std::string_view to_string(%s value);' % decl.name,
            'std::optional<%s> %s(std::string_view text) noexcept;' % (decl.name, parse_function(decl))]
    return out


def variants_namespace(decl):
    """Where a union's struct variants are defined: `tab_state_variants` for TabState."""
    return snake(decl.name) + '_variants'


def _union(decl, module, declared):
    # The struct variants are defined ahead of the union, at namespace scope, and named inside it by aliases.
    # Defined inside, a variant's default member initialisers would not be parsed before the union is
    # complete, so std::variant would take a first variant with defaults as not default-constructible.
    qualify = {v.name for v in decl.variants}
    structs = [v for v in decl.variants if v.content is None]
    out = []
    if structs:
        if not declared:  # a variant may hold a list of its own union
            out.append('struct %s;' % decl.name)
        out.append('namespace %s {' % variants_namespace(decl))
        for v in structs:
            out += cpp.doc_comment(v.doc, 0) + _struct(v.name, v.fields or [], module, 0, qualify)
        out += ['}  // namespace %s' % variants_namespace(decl), '']
    out += cpp.doc_comment(decl.doc, 0) + ['struct %s {' % decl.name]
    for v in decl.variants:
        if v.content is not None:  # the variant's value is the content itself
            out += cpp.doc_comment(v.doc, 2)
            out.append('  using %s = %s;' % (v.name, cpp.type_name(v.content, module, qualify)))
        else:
            out.append('  using %s = %s::%s;' % (v.name, variants_namespace(decl), v.name))
    out.append('')
    names = [v.name for v in cpp_variants(decl)]
    line = '  std::variant<%s> value;' % ', '.join(names)
    out.append(line if len(line) <= cpp.COLUMNS else '  std::variant<%s> value;' % (',\n' + ' ' * 15).join(names))
    out += ['', '  friend bool operator==(const %s&, const %s&) = default;' % (decl.name, decl.name), '};',
            _spellings(decl)]
    return out


def enum_functions(schema):
    """The definitions of to_string and parse for every string enumeration."""
    out = []
    for decl in schema.types():
        if decl.kind != 'enum':
            continue
        out += ['std::string_view to_string(%s value) {' % decl.name, '  switch (value) {']
        for v in decl.variants:
            out += ['    case %s::%s:' % (decl.name, v.name), '      return %s;' % cpp.string(v.spelling)]
        out += ['  }', '  return {};', '}', '']
        out.append('std::optional<%s> %s(std::string_view text) noexcept {' % (decl.name, parse_function(decl)))
        for v in decl.variants:
            if not v.never_read:
                out.append('  if (text == %s) return %s::%s;' % (cpp.string(v.spelling), decl.name, v.name))
        out += ['  return std::nullopt;', '}', '']
    return out
