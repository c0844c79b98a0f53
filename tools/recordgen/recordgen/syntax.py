"""Lexer and parser of record schemas: text in, an unchecked model.Schema out."""

import re

from . import model
from .model import Pos, SchemaError, TypeRef

_TOKEN = re.compile(
    r"""(?P<space>[ \t\r\n]+)
      | (?P<doc>///(?!/)[^\n]*)
      | (?P<comment>//[^\n]*)
      | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
      | (?P<number>-?[0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)
      | (?P<string>")
      | (?P<punct>::|[{}()<>\[\],;:=])
    """, re.VERBOSE)

_ESCAPES = {'"': '"', '\\': '\\', '/': '/', 'b': '\b', 'f': '\f', 'n': '\n', 'r': '\r', 't': '\t'}


class Token:
    def __init__(self, kind, text, pos, value=None):
        self.kind, self.text, self.pos, self.value = kind, text, pos, value

    def describe(self):
        if self.kind == 'eof':
            return 'end of file'
        if self.kind == 'doc':
            return 'doc comment'
        return '`%s`' % self.text


def tokenize(text, path):
    tokens, i, line, line_start = [], 0, 1, 0
    while i < len(text):
        pos = Pos(path, line, i - line_start + 1)
        m = _TOKEN.match(text, i)
        if not m:
            raise SchemaError(pos, 'unexpected character `%s`' % text[i])
        kind = m.lastgroup
        if kind == 'string':
            value, end = _read_string(text, i + 1, pos, path, line, line_start)
            tokens.append(Token('string', text[i:end], pos, value))
            i = end
            continue
        if kind == 'doc':
            # The text after the marker, byte for byte (a carriage return of a CRLF file is not part of it).
            tokens.append(Token('doc', m.group(), pos, m.group()[3:].rstrip('\r')))
        elif kind in ('ident', 'number', 'punct'):
            tokens.append(Token(kind, m.group(), pos))
        for j in range(i, m.end()):
            if text[j] == '\n':
                line, line_start = line + 1, j + 1
        i = m.end()
    tokens.append(Token('eof', '', Pos(path, line, i - line_start + 1)))
    return tokens


def _read_string(text, i, pos, path, line, line_start):
    out = []
    while i < len(text) and text[i] != '"':
        c = text[i]
        if c == '\n':
            break
        if c == '\\':
            e = text[i + 1:i + 2]
            if e == 'u' and re.fullmatch(r'[0-9a-fA-F]{4}', text[i + 2:i + 6]):
                out.append(chr(int(text[i + 2:i + 6], 16)))
                i += 6
                continue
            if e not in _ESCAPES:
                raise SchemaError(Pos(path, line, i - line_start + 1), 'invalid escape `\\%s` in string' % e)
            out.append(_ESCAPES[e])
            i += 2
            continue
        out.append(c)
        i += 1
    if i >= len(text) or text[i] != '"':
        raise SchemaError(pos, 'unterminated string')
    return ''.join(out), i + 1


PRIMITIVES = ('u8', 'u16', 'u32', 'u64', 'usize', 'i8', 'i16', 'i32', 'i64', 'f64', 'bool', 'string', 'verbatim',
              'any')
WRITE_WHEN = ('present', 'non_empty', 'true', 'not_default')


class Parser:
    def __init__(self, text, path):
        self.tokens = tokenize(text, path)
        self.i = 0
        self.path = path

    # --- token helpers ---
    def peek(self, offset=0):
        return self.tokens[min(self.i + offset, len(self.tokens) - 1)]

    def next(self):
        tok = self.peek()
        self.i += 1
        return tok

    def at(self, text):
        tok = self.peek()
        return tok.kind in ('ident', 'punct') and tok.text == text

    def accept(self, text):
        if self.at(text):
            return self.next()
        return None

    def fail(self, what, tok=None):
        tok = tok or self.peek()
        raise SchemaError(tok.pos, 'expected %s, found %s' % (what, tok.describe()))

    def expect(self, text, what=None):
        if not self.at(text):
            self.fail(what or '`%s`' % text)
        return self.next()

    def ident(self, what):
        if self.peek().kind != 'ident':
            self.fail(what)
        return self.next()

    def string(self, what):
        if self.peek().kind != 'string':
            self.fail(what)
        return self.next().value

    def path_(self, what):
        parts = [self.ident(what).text]
        while self.accept('::'):
            parts.append(self.ident('a name after `::`').text)
        return '::'.join(parts)

    def docs(self):
        lines, first = [], None
        while self.peek().kind == 'doc':
            tok = self.next()
            first = first or tok
            lines.append(tok.value)
        if first is not None and (self.peek().kind == 'eof' or self.at('}')):
            raise SchemaError(first.pos, 'doc comment documents nothing')
        return lines if first is not None else None

    def strings(self):
        values = [self.string('a string')]
        while self.peek().kind == 'string':
            values.append(self.next().value)
        return values

    # --- grammar ---
    def schema(self):
        if self.peek().kind == 'doc':
            raise SchemaError(self.peek().pos, 'doc comment documents nothing')
        if not self.at('module'):
            raise SchemaError(self.peek().pos, 'the file must start with `module <path>;`')
        self.next()
        module_ = self.path_('a module path')
        self.expect(';')
        schema = model.Schema(self.path, module_, [])
        while self.peek().kind != 'eof':
            doc = self.docs()
            tok = self.peek()
            parse = {'record': self.record, 'enum': self.enum, 'union': self.union, 'extern': self.extern}.get(
                tok.text if tok.kind == 'ident' else None)
            if parse is None:
                self.fail('`record`, `enum`, `union` or `extern`')
            self.next()
            schema.decls.append(parse(doc, tok.pos))
        return schema

    def options(self, allowed, node):
        """Reads declaration options (words, some with an argument) up to `{`."""
        seen = set()
        while not self.at('{'):
            tok = self.ident('an option or `{`')
            word = tok.text
            if word not in allowed:
                raise SchemaError(tok.pos, 'unknown option `%s`; expected %s' % (word, _alternatives(allowed)))
            if word in seen:
                raise SchemaError(tok.pos, 'option `%s` given twice' % word)
            seen.add(word)
            if word in ('refuse_unknown', 'skip_unknown'):
                if 'refuse_unknown' in seen and 'skip_unknown' in seen:
                    raise SchemaError(tok.pos, '`refuse_unknown` and `skip_unknown` exclude each other')
                node.unknown, node.unknown_pos = word.split('_')[0], tok.pos
            elif word == 'check':
                node.check = self.path_('a C++ function name')
            elif word == 'case':
                node.case, node.case_pos = self.string('a case rule string'), tok.pos
            elif word == 'tag':
                node.tag = self.string('the tag key string')
            elif word == 'external':
                node.external = True
            elif word == 'all_default':
                node.all_default = True

    def record(self, doc, pos):
        node = model.Record(self.ident('a record name'), doc, pos)
        self.options(('refuse_unknown', 'skip_unknown', 'check', 'case', 'all_default'), node)
        node.fields = self.fields()
        return node

    def fields(self):
        self.expect('{')
        fields = []
        while not self.accept('}'):
            doc = self.docs()
            name = self.ident('a field name or `}`')
            self.expect(':', '`:` after the field name')
            field = model.Field(name, self.type_(), doc, name.pos)
            self.field_options(field)
            fields.append(field)
        return fields

    def field_options(self, field):
        seen = set()
        while not self.accept(';'):
            tok = self.next()
            word = tok.text if tok.kind in ('ident', 'punct') else None
            allowed = ('key', 'also', '=', 'object_only', 'required', 'written', 'flatten', 'check', 'shape')
            if word not in allowed:
                raise SchemaError(tok.pos, 'expected a field option (%s) or `;`, found %s'
                                  % (', '.join(allowed), tok.describe()))
            if word in seen:
                raise SchemaError(tok.pos, 'option `%s` given twice' % word)
            seen.add(word)
            field.given[word] = tok.pos
            if word == 'key':
                field.key = self.string('the key string')
            elif word == 'also':
                field.also = self.strings()
            elif word == '=':
                field.default = self.default_value()
            elif word == 'object_only':
                field.object_only = True
            elif word == 'required':
                field.required = True
            elif word == 'flatten':
                field.flatten = True
            elif word == 'check':
                field.check = self.path_('a C++ function name')
            elif word == 'shape':
                field.shape = self.type_()
            else:
                field.written_pos = tok.pos
                how = self.ident('`always`, `never`, `when` or `unless`')
                if how.text in ('always', 'never'):
                    field.written = (how.text, None)
                elif how.text == 'when':
                    cond = self.ident('a write condition (%s)' % ', '.join(WRITE_WHEN))
                    if cond.text not in WRITE_WHEN:
                        raise SchemaError(cond.pos, 'unknown write condition `%s`; expected %s'
                                          % (cond.text, _alternatives(WRITE_WHEN)))
                    field.written = (cond.text, None)
                elif how.text == 'unless':
                    field.written = ('unless', self.path_('a C++ test name'))
                else:
                    self.fail('`always`, `never`, `when` or `unless`', how)

    def default_value(self):
        tok = self.next()
        if tok.kind == 'number':
            return model.Default('number', tok.text, tok.pos)
        if tok.kind == 'string':
            return model.Default('string', tok.value, tok.pos)
        if tok.kind == 'ident':
            kind = tok.text if tok.text in ('true', 'false', 'none', 'default') else 'variant'
            return model.Default(kind, tok.text, tok.pos)
        if tok.text in ('[', '{'):
            self.expect(']' if tok.text == '[' else '}')
            return model.Default('empty', tok.text + ('}' if tok.text == '{' else ']'), tok.pos)
        self.fail('a default value', tok)

    def type_(self):
        tok = self.ident('a type')
        word, pos = tok.text, tok.pos
        if word == 'optional':
            return TypeRef('optional', pos, args=[self.type_()])
        if word in ('list', 'map', 'array', 'tuple'):
            self.expect('<', '`<` after `%s`' % word)
            args, size = [self.type_()], 0
            if word == 'map':
                self.expect(',')
                args.append(self.type_())
            elif word == 'array':
                self.expect(',')
                num = self.next()
                if num.kind != 'number' or not num.text.isdigit():
                    self.fail('an array length', num)
                size = int(num.text)
            elif word == 'tuple':
                while self.accept(','):
                    args.append(self.type_())
            self.expect('>', '`>` closing `%s<`' % word)
            return TypeRef(word, pos, args=args, size=size)
        if word in PRIMITIVES:
            return TypeRef(word, pos)
        self.i -= 1
        return TypeRef('named', pos, name=self.path_('a type'))

    def enum(self, doc, pos):
        node = model.Enum(self.ident('an enumeration name'), doc, pos)
        self.options(('case',), node)
        node.variants = self.variants(node, unit_only=True)
        return node

    def union(self, doc, pos):
        node = model.Union(self.ident('a union name'), doc, pos)
        self.options(('tag', 'external', 'case', 'refuse_unknown', 'skip_unknown'), node)
        node.variants = self.variants(node, unit_only=False)
        return node

    def variants(self, owner, unit_only):
        self.expect('{')
        variants = []
        while not self.accept('}'):
            doc = self.docs()
            variant = model.Variant(self.ident('a variant name or `}`'), doc)
            if self.accept('='):
                variant.spelling = self.string('the variant spelling string')
            seen = set()
            while self.peek().kind == 'ident':
                tok = self.next()
                allowed = ('never_written', 'never_read', 'undescribed') + (
                    () if unit_only else ('refuse_unknown', 'skip_unknown', 'check'))
                if tok.text not in allowed:
                    raise SchemaError(tok.pos, 'unknown variant option `%s`; expected %s'
                                      % (tok.text, _alternatives(allowed)))
                if tok.text in seen:
                    raise SchemaError(tok.pos, 'option `%s` given twice' % tok.text)
                seen.add(tok.text)
                if tok.text in ('refuse_unknown', 'skip_unknown'):
                    if 'refuse_unknown' in seen and 'skip_unknown' in seen:
                        raise SchemaError(tok.pos, '`refuse_unknown` and `skip_unknown` exclude each other')
                    variant.unknown = tok.text.split('_')[0]
                elif tok.text == 'check':
                    variant.check = self.path_('a C++ function name')
                else:
                    setattr(variant, tok.text, True)
                variant.given[tok.text] = tok.pos
            if variant.undescribed and not (variant.never_read and variant.never_written):
                raise SchemaError(variant.given['undescribed'],
                                  'an undescribed variant has no JSON form: mark `%s` also `never_read` and '
                                  '`never_written`' % variant.name)
            if not unit_only and self.at('{'):
                variant.fields = self.fields()
                self.accept(';')
            elif not unit_only and self.accept('('):
                variant.content = self.type_()
                self.expect(')')
                if not (self.accept(';') or self.accept(',') or self.at('}')):
                    self.fail('`;`')
            elif not (self.accept(';') or self.accept(',') or self.at('}')):
                self.fail('`;`' if unit_only else '`{`, `(` or `;`')
            variants.append(variant)
        return variants

    def extern(self, doc, pos):
        cpp = self.path_('the C++ type of the extern')
        self.expect('from', '`from "header"`')
        header = self.string('the header string')
        node = model.Extern(cpp, header, doc, pos)
        if self.accept('describe'):
            node.describe = self.type_()
        self.expect(';')
        return node


def _alternatives(words):
    words = ['`%s`' % w for w in words]
    return words[0] if len(words) == 1 else ', '.join(words[:-1]) + ' or ' + words[-1]


def parse(text, path):
    return Parser(text, path).schema()
