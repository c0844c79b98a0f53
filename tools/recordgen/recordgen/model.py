"""The schema model and its checks: names resolved, defaults and policies validated, keys and spellings
derived, declarations ordered so that every type is complete before a record holds it."""

import re
from dataclasses import dataclass, field as dc_field


@dataclass(frozen=True)
class Pos:
    file: str
    line: int
    col: int

    def __str__(self):
        return '%s:%d:%d' % (self.file, self.line, self.col)


class SchemaError(Exception):
    def __init__(self, pos, message):
        super().__init__('%s: %s' % (pos, message))
        self.pos, self.message = pos, message


INTEGER_RANGES = {
    'u8': (0, 2**8 - 1), 'u16': (0, 2**16 - 1), 'u32': (0, 2**32 - 1), 'u64': (0, 2**64 - 1),
    'usize': (0, 2**64 - 1), 'i8': (-2**7, 2**7 - 1), 'i16': (-2**15, 2**15 - 1), 'i32': (-2**31, 2**31 - 1),
    'i64': (-2**63, 2**63 - 1),
}


@dataclass
class TypeRef:
    kind: str  # a primitive (u8 ... bool, string, verbatim, any), optional, list, map, array, tuple, named
    pos: Pos
    args: list = dc_field(default_factory=list)
    size: int = 0
    name: str = ''
    decl: object = None  # the declaration a named type resolves to

    def __str__(self):
        if self.kind == 'named':
            return self.name
        if self.kind == 'optional':
            return 'optional %s' % self.args[0]
        if self.args:
            inner = ', '.join([str(a) for a in self.args] + ([str(self.size)] if self.kind == 'array' else []))
            return '%s<%s>' % (self.kind, inner)
        return self.kind


@dataclass
class Default:
    kind: str  # number, string, true, false, none, default, empty, variant
    text: str
    pos: Pos


class _Named:
    def __init__(self, name_tok, doc, pos):
        self.name, self.name_pos, self.doc, self.pos = name_tok.text, name_tok.pos, doc, pos


class Field(_Named):
    def __init__(self, name_tok, type_, doc, pos):
        super().__init__(name_tok, doc, pos)
        self.type = type_
        self.key = None  # explicit key, else derived (see check)
        self.also = []
        self.default = None
        self.object_only = False
        self.required = False
        self.written = ('always', None)
        self.written_pos = pos
        self.flatten = False
        self.check = None
        self.shape = None
        self.given = {}  # option word -> position, for the options written out


class Variant(_Named):
    def __init__(self, name_tok, doc):
        super().__init__(name_tok, doc, name_tok.pos)
        self.spelling = None  # explicit spelling, else derived by the case rule
        self.fields = None  # None: unit or content variant; a list: struct variant
        self.content = None  # TypeRef of an externally tagged variant's single value
        self.unknown = None  # None: the union's policy
        self.flattened = None  # the field whose record's keys stand beside the variant's own
        self.check = None
        self.never_written = False  # the variant has no JSON form on output: writing it stops the program
        self.never_read = False  # its spelling is unknown on input
        self.undescribed = False  # left out of the type description (only with both marks above)
        self.given = {}  # option word -> position, for the options written out


class Record(_Named):
    kind = 'record'

    def __init__(self, name_tok, doc, pos):
        super().__init__(name_tok, doc, pos)
        self.fields = []
        self.unknown = 'skip'
        self.unknown_pos = None  # where `refuse_unknown` or `skip_unknown` was written, if it was
        self.flattened = None  # the field whose record's keys stand beside the record's own
        self.check = None
        self.case = None
        self.all_default = False


class Enum(_Named):
    kind = 'enum'

    def __init__(self, name_tok, doc, pos):
        super().__init__(name_tok, doc, pos)
        self.variants = []
        self.case = None


class Union(_Named):
    kind = 'union'

    def __init__(self, name_tok, doc, pos):
        super().__init__(name_tok, doc, pos)
        self.variants = []
        self.tag = None
        self.external = False
        self.case = None
        self.unknown = 'skip'
        self.unknown_pos = None  # where `refuse_unknown` or `skip_unknown` was written, if it was


class Extern:
    kind = 'extern'

    def __init__(self, cpp, header, doc, pos):
        self.cpp, self.header, self.doc, self.pos = cpp, header, doc, pos
        self.name = cpp.split('::')[-1]
        self.name_pos = pos
        self.describe = None


@dataclass
class Schema:
    path: str  # relative to the project root
    module: str
    decls: list

    def types(self):
        return [d for d in self.decls if d.kind != 'extern']

    def externs(self):
        return [d for d in self.decls if d.kind == 'extern']


# --- names ----------------------------------------------------------------------------------------------------

CASE_RULES = ('snake_case', 'camelCase', 'lowercase', 'kebab-case', 'UPPERCASE', 'SCREAMING_SNAKE_CASE',
              'PascalCase')


def snake(name):
    """UpperCamelCase to snake_case: an underscore before every upper-case letter but the first."""
    return ''.join(('_' if i and c.isupper() else '') + c.lower() for i, c in enumerate(name))


def variant_case(name, rule):
    """A declared UpperCamelCase variant name under a case rule."""
    if rule is None or rule == 'PascalCase':
        return name
    return {'snake_case': lambda: snake(name), 'camelCase': lambda: name[:1].lower() + name[1:],
            'lowercase': name.lower, 'kebab-case': lambda: snake(name).replace('_', '-'),
            'UPPERCASE': name.upper, 'SCREAMING_SNAKE_CASE': lambda: snake(name).upper()}[rule]()


def field_case(name, rule):
    """A declared snake_case field name under a case rule."""
    pascal = ''.join(part[:1].upper() + part[1:] for part in name.split('_'))
    return {None: name, 'snake_case': name, 'camelCase': pascal[:1].lower() + pascal[1:], 'PascalCase': pascal,
            'lowercase': name.lower(), 'UPPERCASE': name.upper(), 'SCREAMING_SNAKE_CASE': name.upper(),
            'kebab-case': name.replace('_', '-')}[rule]


CPP_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq'''.split())


def cpp_member(name):
    """The C++ member name of a field: its declared name, with an underscore after a C++ keyword."""
    return name + '_' if name in CPP_KEYWORDS else name


# --- checks ---------------------------------------------------------------------------------------------------

_UPPER_CAMEL = re.compile(r'[A-Z][A-Za-z0-9]*\Z')
_SNAKE = re.compile(r'[a-z][a-z0-9_]*\Z')
_LISTLIKE = ('list', 'map', 'string')


def check(schema):
    """Validates the schema in place (raising SchemaError at the first fault) and orders its types."""
    by_name = {}
    for decl in schema.decls:
        if decl.kind != 'extern' and not _UPPER_CAMEL.match(decl.name):
            raise SchemaError(decl.name_pos, 'type name `%s` must be UpperCamelCase' % decl.name)
        if decl.name in by_name:
            raise SchemaError(decl.name_pos, 'type `%s` is declared twice (first at line %d)'
                              % (decl.name, by_name[decl.name].pos.line))
        by_name[decl.name] = decl
    for decl in schema.decls:
        if decl.kind == 'extern':
            if decl.describe is not None:
                _resolve(decl.describe, by_name)
            elif decl.doc is not None:
                raise SchemaError(decl.pos, 'extern `%s` has a doc comment but no `describe`: only a described '
                                  'extern carries one (else document the type in its header)' % decl.name)
        elif decl.kind == 'record':
            _check_record(decl, decl.fields, by_name)
        else:
            _check_variants(decl, by_name)
    schema.decls = _ordered(schema)
    return schema


def _check_case(node):
    if getattr(node, "case", None) is not None and node.case not in CASE_RULES:
        raise SchemaError(node.case_pos, 'unknown case rule `%s`; expected one of %s'
                          % (node.case, ', '.join(CASE_RULES)))


def _check_record(owner, fields, by_name, tag=None, title=None):
    """Checks the fields of a record or struct variant; derives each field's key."""
    title = title or owner.name
    _check_case(owner)
    names, keys = set(), {tag: 'the tag key'} if tag else {}
    for f in fields:
        if not _SNAKE.match(f.name):
            raise SchemaError(f.name_pos, 'field name `%s` must be snake_case' % f.name)
        if f.name in names:
            raise SchemaError(f.name_pos, 'field `%s` is declared twice in `%s`' % (f.name, title))
        names.add(f.name)
        _resolve(f.type, by_name)
        if f.shape is not None:
            _resolve(f.shape, by_name)
        f.renamed = f.key is not None
        if f.key is None:
            f.key = field_case(f.name, getattr(owner, 'case', None))
        if f.flatten:
            _check_flatten(owner, f)
            continue
        for key in [f.key] + f.also:
            if key in keys:
                raise SchemaError(f.name_pos, 'key "%s" of field `%s` clashes with %s' % (key, f.name, keys[key]))
            keys[key] = 'field `%s`' % f.name
        _check_presence(f)
        if getattr(owner, 'all_default', False) and f.default is None and f.type.kind != 'optional':
            f.default = Default('default', 'default', f.pos)


_NOT_FOR_FLATTEN = ('key', 'also', '=', 'object_only', 'required', 'written', 'check', 'shape')


def _check_flatten(owner, f):
    if f.type.kind != 'named' or f.type.decl.kind != 'record':
        raise SchemaError(f.type.pos, 'only a record of this file can be flattened, not `%s`' % f.type)
    given = [word for word in _NOT_FOR_FLATTEN if word in f.given]
    if given:
        raise SchemaError(f.given[given[0]], 'a flattened field takes no key, default, presence, write policy, '
                          'check or shape; its record\'s own fields have them')
    if owner.flattened is not None:
        raise SchemaError(f.name_pos, 'a record has at most one flattened field (`%s` is one)'
                          % owner.flattened.name)
    owner.flattened = f  # its keys stand beside the owner's own, which then has no array form


def _check_presence(f):
    t, optional = f.type, f.type.kind == 'optional'
    if f.required and not optional:
        raise SchemaError(f.name_pos, '`required` is only for optional fields (other fields are required '
                          'unless they have a default)')
    if f.required and f.default:
        raise SchemaError(f.name_pos, 'a `required` field takes no default')
    if f.object_only and not f.default:
        raise SchemaError(f.name_pos, '`object_only` needs a default (`= value`)')
    if f.default:
        _check_default(f.default, t)
    how = f.written[0]
    if how == 'present' and not optional:
        raise SchemaError(f.written_pos, '`written when present` is only for optional fields')
    if how == 'non_empty' and t.kind not in _LISTLIKE:
        raise SchemaError(f.written_pos, '`written when non_empty` is only for lists, maps and strings')
    if how == 'true' and t.kind != 'bool':
        raise SchemaError(f.written_pos, '`written when true` is only for bool fields')
    if how == 'not_default' and not f.default:
        raise SchemaError(f.written_pos, '`written when not_default` needs a default (`= value`)')


def _check_default(d, t):
    ok = d.kind == 'default'
    k = t.kind
    if k == 'optional':
        ok = ok or d.kind == 'none' or (d.kind != 'empty' and _fits(d, t.args[0]))
    else:
        ok = ok or _fits(d, t)
    if not ok:
        raise SchemaError(d.pos, 'default `%s` does not fit type `%s`' % (d.text, t))


def _fits(d, t):
    k = t.kind
    if d.kind == 'number':
        if k in INTEGER_RANGES:
            lo, hi = INTEGER_RANGES[k]
            return re.fullmatch(r'-?[0-9]+', d.text) is not None and lo <= int(d.text) <= hi
        return k == 'f64'
    if d.kind in ('true', 'false'):
        return k == 'bool'
    if d.kind == 'string':
        return k in ('string', 'verbatim')
    if d.kind == 'empty':
        return (d.text == '[]' and k in ('list',)) or (d.text == '{}' and k == 'map')
    if d.kind == 'variant':
        decl = t.decl if k == 'named' else None
        return decl is not None and decl.kind in ('enum', 'union') and any(
            v.name == d.text and v.fields is None and v.content is None for v in decl.variants)
    return False


def _check_variants(decl, by_name):
    _check_case(decl)
    if decl.kind == 'union':
        if decl.tag is None and not decl.external:
            raise SchemaError(decl.name_pos, 'union `%s` needs `tag "key"` or `external`' % decl.name)
        if decl.tag is not None and decl.external:
            raise SchemaError(decl.name_pos, 'union `%s` cannot be both tagged and external' % decl.name)
        if decl.unknown_pos is not None and not any(v.fields is not None and v.unknown is None
                                                    for v in decl.variants):
            raise SchemaError(decl.unknown_pos, '`%s_unknown` does nothing on union `%s`: no variant with fields '
                              'takes it from the union' % (decl.unknown, decl.name))
    names, spellings = set(), {}
    for v in decl.variants:
        if not _UPPER_CAMEL.match(v.name):
            raise SchemaError(v.name_pos, 'variant name `%s` must be UpperCamelCase' % v.name)
        if v.name == decl.name:
            raise SchemaError(v.name_pos, 'variant `%s` cannot share its union\'s name' % v.name)
        if v.name in names:
            raise SchemaError(v.name_pos, 'variant `%s` is declared twice in `%s`' % (v.name, decl.name))
        names.add(v.name)
        v.spelling_explicit = v.spelling is not None
        if v.spelling is None:
            v.spelling = variant_case(v.name, decl.case)
        if v.spelling in spellings:
            raise SchemaError(v.name_pos, 'spelling "%s" of variant `%s` is already used by `%s`'
                              % (v.spelling, v.name, spellings[v.spelling]))
        spellings[v.spelling] = v.name
        if v.content is not None:
            if not decl.external:
                raise SchemaError(v.name_pos, 'a variant with content `(T)` needs an `external` union')
            _resolve(v.content, by_name)
        if v.fields is None:
            for word in ('refuse_unknown', 'skip_unknown', 'check'):
                if word in v.given:
                    raise SchemaError(v.given[word], '`%s` is only for a variant with fields; `%s` has none'
                                      % (word, v.name))
        if v.fields is not None:
            if v.unknown is None:
                v.unknown = decl.unknown
            _check_record(v, v.fields, by_name, tag=decl.tag, title='%s::%s' % (decl.name, v.name))


def cpp_variants(decl):
    """An enumeration's or union's variants in C++ order: the readable ones in declaration order, then the
    never-read ones. The runtime knows a variant by its position, and a JSON reader may name a variant by its
    index among the readable ones; the runtime is handed only that readable prefix."""
    return [v for v in decl.variants if not v.never_read] + [v for v in decl.variants if v.never_read]


def readable_count(decl):
    return sum(1 for v in decl.variants if not v.never_read)


def one_way(decl):
    """Whether some variant is never read or never written: then the generator writes the type itself."""
    return any(v.never_read or v.never_written for v in getattr(decl, 'variants', []))


def _resolve(t, by_name):
    if t.kind == 'named':
        decl = by_name.get(t.name) or next((d for d in by_name.values()
                                            if getattr(d, 'cpp', None) == t.name), None)
        if decl is None:
            raise SchemaError(t.pos, 'unknown type `%s`' % t.name)
        t.decl = decl
    if t.kind == 'optional' and t.args[0].kind == 'optional':
        raise SchemaError(t.pos, 'optional of optional is not allowed')
    if t.kind in ('array', 'tuple') and (t.size if t.kind == 'array' else len(t.args)) < 1:
        raise SchemaError(t.pos, '%s needs at least one element' % t.kind)
    for a in t.args:
        _resolve(a, by_name)
    if t.kind == 'map':
        key = t.args[0]
        if key.kind != 'string':
            raise SchemaError(key.pos, 'map keys must be string, not `%s`' % key)


def direct_dependencies(decl):
    """Types of this file that must be complete before a declaration: those it holds by value, and every
    enumeration it names (the structs it holds on the heap are declared ahead, see emit_types)."""
    out = []

    def walk(t, held):
        if t.kind == 'named' and (t.decl.kind == 'enum' or (held and t.decl.kind != 'extern')):
            out.append(t.decl)
        for a in t.args:  # list and map hold their elements on the heap: a declaration will do
            walk(a, held and t.kind not in ('list', 'map'))

    fields = getattr(decl, 'fields', []) or []
    for v in getattr(decl, 'variants', []):
        fields = fields + (v.fields or [])
        if v.content is not None:
            walk(v.content, True)
    for f in fields:
        walk(f.type, True)
    return out


def _ordered(schema):
    """Declaration order, moved only where a type must come before the record that holds it."""
    done, active, out = set(), [], []

    def visit(decl):
        if id(decl) in done:
            return
        if decl in active:
            raise SchemaError(decl.name_pos, 'type `%s` contains itself; hold it through list<...> or map<...>'
                              % decl.name)
        active.append(decl)
        for dep in direct_dependencies(decl):
            visit(dep)
        active.pop()
        done.add(id(decl))
        out.append(decl)

    for decl in schema.decls:
        visit(decl)
    return out
