"""C++ spelling shared by the emitters: types, literals, doc comments, line wrapping."""

import json

from .model import INTEGER_RANGES

COLUMNS = 110
ANY_VALUE = 'corvane_json::Value'

_PRIMITIVE = {
    'u8': 'std::uint8_t', 'u16': 'std::uint16_t', 'u32': 'std::uint32_t', 'u64': 'std::uint64_t',
    'usize': 'corvane_json::Usize', 'i8': 'std::int8_t', 'i16': 'std::int16_t', 'i32': 'std::int32_t',
    'i64': 'std::int64_t', 'f64': 'double', 'bool': 'bool', 'string': 'std::string', 'verbatim': 'corvane_json::Verbatim',
    'any': ANY_VALUE,
}
_TEMPLATE = {'optional': 'std::optional', 'list': 'std::vector', 'map': 'std::map',
             'tuple': 'std::tuple', 'array': 'std::array'}


def qualified(decl, module):
    """The fully qualified C++ name of a declared or extern type."""
    if decl.kind == 'extern':
        return decl.cpp if '::' in decl.cpp else '%s::%s' % (module, decl.cpp)
    return '%s::%s' % (module, decl.name)


def type_name(t, module, qualify=()):
    """The C++ type of a schema type. Local names in `qualify` (or all, when qualify is True) are spelled
    with their namespace, for use where a nested name would hide them or outside the module's namespace."""
    if t.kind in _PRIMITIVE:
        return _PRIMITIVE[t.kind]
    if t.kind == 'named':
        if qualify is True or t.decl.name in qualify:
            return '::' + qualified(t.decl, module)
        return t.decl.cpp if t.decl.kind == 'extern' else t.decl.name
    args = [type_name(a, module, qualify) for a in t.args] + ([str(t.size)] if t.kind == 'array' else [])
    return '%s<%s>' % (_TEMPLATE[t.kind], ', '.join(args))


def string(text):
    """A C++ string literal of the UTF-8 text (JSON escapes are valid C++ escapes for these characters)."""
    out = json.dumps(text, ensure_ascii=False)
    return out.replace('?', '\\?') if '??' in out else out


def doc_literal(lines, indent):
    """A doc comment as a C++ string literal: lines joined by line feeds, split over source lines."""
    if not lines:
        return '""'
    parts = [string(line + ('\n' if i + 1 < len(lines) else '')) for i, line in enumerate(lines)]
    return ('\n' + ' ' * indent).join(parts)


def doc_comment(lines, indent):
    """The doc comment carried over as C++ comment lines, byte for byte."""
    out = []
    for line in lines or []:
        # A comment line ending in a backslash would continue onto the next source line.
        out.append(' ' * indent + '///' + line + (' (backslash)' if line.endswith('\\') else ''))
    return out


def integer(text, kind):
    value = int(text)
    if value == INTEGER_RANGES['i64'][0]:
        return '(-9223372036854775807LL - 1)'
    if value > 2**31 - 1:
        return text + ('ULL' if kind in ('u64', 'usize') else 'LL')
    return text


def real(text):
    return text if any(c in text for c in '.eE') else text + '.0'


def call(prefix, args, indent, suffix=''):
    """`prefix(arg, ...)suffix` on one line when it fits, else one argument a line."""
    pad = ' ' * indent
    one = '%s%s(%s)%s' % (pad, prefix, ', '.join(args), suffix)
    if len(one) <= COLUMNS and '\n' not in one:
        return one
    # Continuation lines four deeper, as many arguments a line as fit; a multi-line argument stands alone.
    pad4, lines, line = pad + '    ', [], ''
    for i, arg in enumerate(args):
        piece = arg.replace('\n', '\n' + pad4) + (',' if i + 1 < len(args) else ')' + suffix)
        if line and ('\n' in arg or len(pad4 + line + ' ' + piece) > COLUMNS):
            lines.append(line)
            line = ''
        line = piece if not line else line + ' ' + piece
        if '\n' in arg:
            lines.append(line)
            line = ''
    lines += [line] if line else []
    return '%s%s(\n%s' % (pad, prefix, '\n'.join(pad4 + l for l in lines))


def braced_list(prefix, items, indent, suffix=';'):
    """`prefix{a, b}suffix`, one item a line when the line would be too long."""
    pad = ' ' * indent
    one = '%s%s{%s}%s' % (pad, prefix, ', '.join(items), suffix)
    if len(one) <= COLUMNS:
        return one
    inner = ''.join('%s%s,\n' % (' ' * (indent + 4), item) for item in items)
    return '%s%s{\n%s%s}%s' % (pad, prefix, inner, pad, suffix)
