"""Parser and checks: what a schema means, and the exact message of each schema error."""

import unittest

from recordgen import model, syntax
from recordgen.driver import load

HEAD = 'module a::b;\n'


def check(text):
    return load(HEAD + text, 'src/a/b.records')


class MeaningTest(unittest.TestCase):
    def test_fields_keys_presence_and_policies(self):
        schema = check('''
/// Doc line one.
///  Indented line two.
///
record Step refuse_unknown check a::check_step {
  query: string;
  depth: optional u8;
  must: optional u8 required;
  /// Written only when true.
  for_run: bool = false written when true;
  items: list<string> = [] object_only written when non_empty;
  type: string key "Type" also "kind" "sort";
  mode: Mode = Page written unless a::Mode::is_page;
}
enum Mode case "snake_case" { Page, NewTab = "new-tab" }
''')
        mode, step = schema.types()  # a field's type comes before the record that holds it
        self.assertEqual(step.doc, [' Doc line one.', '  Indented line two.', ''])
        self.assertEqual((step.unknown, step.check), ('refuse', 'a::check_step'))
        fields = {f.name: f for f in step.fields}
        self.assertEqual([f.key for f in step.fields],
                         ['query', 'depth', 'must', 'for_run', 'items', 'Type', 'mode'])
        self.assertEqual(fields['type'].also, ['kind', 'sort'])
        self.assertTrue(fields['must'].required)
        self.assertEqual(fields['for_run'].doc, [' Written only when true.'])
        self.assertEqual(fields['for_run'].written, ('true', None))
        self.assertTrue(fields['items'].object_only)
        self.assertEqual(fields['mode'].written, ('unless', 'a::Mode::is_page'))
        self.assertIs(fields['mode'].type.decl, mode)
        self.assertEqual([(v.spelling, v.spelling_explicit) for v in mode.variants],
                         [('page', False), ('new-tab', True)])

    def test_union_policies_and_flatten(self):
        schema = check('''
union Call tag "kind" case "snake_case" refuse_unknown {
  Turn;
  EditBlock skip_unknown { resource: string; }
  ReadFile { path: string; }
}
union Ext external { Plain; Wrap(u32); }
record Flat { id: u32; rest: Inner flatten; }
record Inner { extra: string = ""; }
''')
        call, ext, inner, flat = schema.types()[0], schema.types()[1], schema.types()[2], schema.types()[3]
        self.assertEqual([v.spelling for v in call.variants], ['turn', 'edit_block', 'read_file'])
        self.assertEqual([v.unknown for v in call.variants], [None, 'skip', 'refuse'])
        self.assertEqual([v.spelling for v in ext.variants], ['Plain', 'Wrap'])
        self.assertEqual(ext.variants[1].content.kind, 'u32')
        self.assertEqual((flat.name, flat.flattened.name, inner.flattened), ('Flat', 'rest', None))

    def test_never_read_variants_come_last_in_cpp(self):
        enum, union = check('''
enum E { A, B never_read, C never_written, D never_read never_written, F }
union U external { P never_read; Q(u8); R never_written { x: u8; } }
''').types()
        self.assertEqual([v.name for v in model.cpp_variants(enum)], ['A', 'C', 'F', 'B', 'D'])
        self.assertEqual([v.name for v in enum.variants], ['A', 'B', 'C', 'D', 'F'])  # the declared order stays
        self.assertEqual((model.readable_count(enum), model.one_way(enum)), (3, True))
        self.assertEqual([v.name for v in model.cpp_variants(union)], ['Q', 'R', 'P'])
        self.assertFalse(model.one_way(check('enum G { A, B }').types()[0]))

    def test_all_default_makes_every_field_defaulted(self):
        record = check('record A all_default { x: u8; y: optional u8; z: string = "z"; }').types()[0]
        self.assertEqual([f.default and f.default.text for f in record.fields], ['default', None, 'z'])

    def test_case_rules(self):
        cases = [('snake_case', 'PartlyCleared', 'partly_cleared', 'last_seven_days', 'last_seven_days'),
                 ('camelCase', 'UpToDate', 'upToDate', 'last_seven_days', 'lastSevenDays'),
                 ('lowercase', 'DuckDuckGo', 'duckduckgo', 'last_seven_days', 'last_seven_days'),
                 ('kebab-case', 'LongBreak', 'long-break', 'last_seven_days', 'last-seven-days'),
                 ('SCREAMING_SNAKE_CASE', 'LongBreak', 'LONG_BREAK', 'for_run', 'FOR_RUN'),
                 ('PascalCase', 'LongBreak', 'LongBreak', 'for_run', 'ForRun'),
                 (None, 'OAuth', 'OAuth', 'for_run', 'for_run')]
        for rule, variant, spelled, field, keyed in cases:
            with self.subTest(rule=rule):
                self.assertEqual(model.variant_case(variant, rule), spelled)
                self.assertEqual(model.field_case(field, rule), keyed)
        self.assertEqual(model.variant_case('OAuth', 'snake_case'), 'o_auth')

    def test_doc_comments_are_kept_byte_for_byte(self):
        tokens = syntax.tokenize('///  two blanks\r\n///\n////not a doc\n/// é\\', 'f')
        self.assertEqual([t.value for t in tokens if t.kind == 'doc'], ['  two blanks', '', ' é\\'])


ERRORS = [
    # (schema after the module line, line, column, message)
    ('record A { x: u8 }', 2, 18, 'expected a field option (key, also, =, object_only, required, written, '
                                  'flatten, check, shape) or `;`, found `}`'),
    ('record A { x: u8 = 256; }', 2, 20, 'default `256` does not fit type `u8`'),
    ('record A { x: i32 = 1.5; }', 2, 21, 'default `1.5` does not fit type `i32`'),
    ('record A { x: string = none; }', 2, 24, 'default `none` does not fit type `string`'),
    ('record A { x: list<u8> = {}; }', 2, 26, 'default `{}` does not fit type `list<u8>`'),
    ('record A { x: E = Blue; }\nenum E { Red }', 2, 19, 'default `Blue` does not fit type `E`'),
    ('record A { x: Missing; }', 2, 15, 'unknown type `Missing`'),
    ('record A { x: u8; x: u16; }', 2, 19, 'field `x` is declared twice in `A`'),
    ('record A { x: u8; y: u8 key "x"; }', 2, 19, 'key "x" of field `y` clashes with field `x`'),
    ('record A { x: u8 also "y"; y: u8; }', 2, 28, 'key "y" of field `y` clashes with field `x`'),
    ('record A { Big: u8; }', 2, 12, 'field name `Big` must be snake_case'),
    ('record a { }', 2, 8, 'type name `a` must be UpperCamelCase'),
    ('record A { }\nenum A { X }', 3, 6, 'type `A` is declared twice (first at line 2)'),
    ('record A { x: u8 required; }', 2, 12, '`required` is only for optional fields (other fields are required '
                                            'unless they have a default)'),
    ('record A { x: u8 object_only; }', 2, 12, '`object_only` needs a default (`= value`)'),
    ('record A { x: u8 written when present; }', 2, 18, '`written when present` is only for optional fields'),
    ('record A { x: u8 written when non_empty; }', 2, 18,
     '`written when non_empty` is only for lists, maps and strings'),
    ('record A { x: u8 written when true; }', 2, 18, '`written when true` is only for bool fields'),
    ('record A { x: u8 written when not_default; }', 2, 18, '`written when not_default` needs a default (`= value`)'),
    ('record A { x: u8 written when sunny; }', 2, 31, 'unknown write condition `sunny`; expected `present`, '
                                                      '`non_empty`, `true` or `not_default`'),
    ('record A { x: u8 key "a" key "b"; }', 2, 26, 'option `key` given twice'),
    ('record A { x: u8 flatten; }', 2, 15, 'only a record of this file can be flattened, not `u8`'),
    ('record A { x: B flatten key "y"; }\nrecord B { }', 2, 25, 'a flattened field takes no key, default, '
     'presence, write policy, check or shape; its record\'s own fields have them'),
    ('record A { x: B key "x" flatten; }\nrecord B { }', 2, 17, 'a flattened field takes no key, default, '
     'presence, write policy, check or shape; its record\'s own fields have them'),
    ('record A { x: B flatten check f; }\nrecord B { }', 2, 25, 'a flattened field takes no key, default, '
     'presence, write policy, check or shape; its record\'s own fields have them'),
    ('record A { x: B flatten written always; }\nrecord B { }', 2, 25, 'a flattened field takes no key, '
     'default, presence, write policy, check or shape; its record\'s own fields have them'),
    # Options that would do nothing where they stand are refused.
    ('union U tag "kind" { A refuse_unknown; B { x: u8; } }', 2, 24,
     '`refuse_unknown` is only for a variant with fields; `A` has none'),
    ('union U tag "kind" { A check f; }', 2, 24, '`check` is only for a variant with fields; `A` has none'),
    ('union U external { A skip_unknown(u8); }', 2, 22,
     '`skip_unknown` is only for a variant with fields; `A` has none'),
    ('union U tag "kind" refuse_unknown { A; B; }', 2, 20, '`refuse_unknown` does nothing on union `U`: no '
                                                           'variant with fields takes it from the union'),
    ('union U external skip_unknown { A; B(u8); }', 2, 18, '`skip_unknown` does nothing on union `U`: no '
                                                           'variant with fields takes it from the union'),
    ('union U tag "kind" refuse_unknown { A skip_unknown { x: u8; } B; }', 2, 20, '`refuse_unknown` does '
     'nothing on union `U`: no variant with fields takes it from the union'),
    ('union U tag "kind" { A refuse_unknown skip_unknown { x: u8; } }', 2, 39,
     '`refuse_unknown` and `skip_unknown` exclude each other'),
    ('/// A money amount.\nextern Money from "money.hpp";', 3, 1, 'extern `Money` has a doc comment but no '
     '`describe`: only a described extern carries one (else document the type in its header)'),
    ('record A { x: map<u8, u8>; }', 2, 19, 'map keys must be string, not `u8`'),
    ('record A { x: optional optional u8; }', 2, 15, 'optional of optional is not allowed'),
    ('record A { x: array<u8, 0>; }', 2, 15, 'array needs at least one element'),
    ('record A { b: B; }\nrecord B { a: optional A; }', 2, 8,
     'type `A` contains itself; hold it through list<...> or map<...>'),
    ('record A sorted { }', 2, 10, 'unknown option `sorted`; expected `refuse_unknown`, `skip_unknown`, '
                                   '`check`, `case` or `all_default`'),
    ('record A refuse_unknown skip_unknown { }', 2, 25, '`refuse_unknown` and `skip_unknown` exclude each other'),
    ('record A case "Title Case" { }', 2, 10, 'unknown case rule `Title Case`; expected one of snake_case, '
                                              'camelCase, lowercase, kebab-case, UPPERCASE, SCREAMING_SNAKE_CASE, '
                                              'PascalCase'),
    ('union U { A; }', 2, 7, 'union `U` needs `tag "key"` or `external`'),
    ('union U tag "kind" external { A; }', 2, 7, 'union `U` cannot be both tagged and external'),
    ('union U tag "kind" { A(u8); }', 2, 22, 'a variant with content `(T)` needs an `external` union'),
    ('union U tag "kind" { A { kind: u8; } }', 2, 26, 'key "kind" of field `kind` clashes with the tag key'),
    ('union U tag "kind" { A; A; }', 2, 25, 'variant `A` is declared twice in `U`'),
    ('union U tag "kind" { U; }', 2, 22, 'variant `U` cannot share its union\'s name'),
    ('enum E { a }', 2, 10, 'variant name `a` must be UpperCamelCase'),
    ('enum E case "snake_case" { AB, A = "a_b" }', 2, 32, 'spelling "a_b" of variant `A` is already used by `AB`'),
    ('enum E { A { x: u8; } }', 2, 12, 'expected `;`, found `{`'),
    ('enum E { A skip_unknown }', 2, 12, 'unknown variant option `skip_unknown`; expected `never_written`, '
                                         '`never_read` or `undescribed`'),
    ('enum E { A never_read undescribed }', 2, 23, 'an undescribed variant has no JSON form: mark `A` also '
                                                   '`never_read` and `never_written`'),
    ('record A { x: B flatten; y: B flatten; }\nrecord B { }', 2, 26,
     'a record has at most one flattened field (`x` is one)'),
    ('record A { }\n/// orphan\n', 3, 1, 'doc comment documents nothing'),
    ('record A { x: string = "\\q"; }', 2, 25, 'invalid escape `\\q` in string'),
    ('record A { x: string = "open; }', 2, 24, 'unterminated string'),
    ('record A { x: u8 $ }', 2, 18, 'unexpected character `$`'),
    ('extern Foo;', 2, 11, 'expected `from "header"`, found `;`'),
    ('struct A { }', 2, 1, 'expected `record`, `enum`, `union` or `extern`, found `struct`'),
]


class ErrorTest(unittest.TestCase):
    def test_schema_errors(self):
        for text, line, col, message in ERRORS:
            with self.subTest(text=text):
                with self.assertRaises(model.SchemaError) as caught:
                    check(text)
                self.assertEqual(str(caught.exception), 'src/a/b.records:%d:%d: %s' % (line, col, message))

    def test_module_comes_first(self):
        for text, message in [('record A { }', '1:1: the file must start with `module <path>;`'),
                              ('/// doc\nmodule a;', '1:1: doc comment documents nothing')]:
            with self.assertRaises(model.SchemaError) as caught:
                load(text, 'x.records')
            self.assertEqual(str(caught.exception), 'x.records:' + message)


if __name__ == '__main__':
    unittest.main()
