"""Emitters and the command line: small golden outputs, determinism, files and error reporting."""

import contextlib
import io
import os
import tempfile
import textwrap
import unittest

from recordgen import driver, emit_codec, emit_describe, emit_types

SCHEMA = '''module a::b;
/// A step.
record Step {
  query: string;
  /// How deep.
  depth: optional u8 = 2 written when present;
  new: list<Pick> = [] key "New";
}
enum Mode case "snake_case" { Page, NewTab never_read }
union Pick tag "kind" { None; Some { mode: Mode = Page; } }
'''


def lines(text):
    return textwrap.dedent(text).strip('\n').split('\n')


def block(text):
    return textwrap.dedent(text).lstrip('\n')


class EmitTest(unittest.TestCase):
    def setUp(self):
        self.schema = driver.load(SCHEMA, 'src/a/b.records')

    def test_extern_field_defaulted_to_default_is_value_initialised(self):
        schema = driver.load('module a::b;\nextern Level from "a/level.hpp";\n'
                             'record Gate { level: Level = default; other: Level; }\n', 'src/a/b.records')
        text = '\n'.join(emit_types.declarations(schema))
        self.assertIn('  Level level{};\n', text)
        self.assertIn('  Level other;\n', text)

    def test_declarations(self):
        text = '\n'.join(emit_types.declarations(self.schema))
        self.assertEqual(text[:text.index('namespace pick_variants {')], block('''
            struct Pick;

            /// A step.
            struct Step {
              std::string query;
              /// How deep.
              std::optional<std::uint8_t> depth = std::uint8_t{2};
              std::vector<Pick> new_;

              friend bool operator==(const Step&, const Step&) = default;
            };

            enum class Mode {
              Page,
              NewTab,
            };
            inline constexpr std::array<std::string_view, 2> kModeSpellings = {"page", "new_tab"};
            std::string_view to_string(Mode value);
            std::optional<Mode> parse_mode(std::string_view text) noexcept;

            '''))
        self.assertIn(block('''
            namespace pick_variants {
            struct None {
              friend bool operator==(const None&, const None&) = default;
            };
            struct Some {
              Mode mode = Mode::Page;

              friend bool operator==(const Some&, const Some&) = default;
            };
            }  // namespace pick_variants

            struct Pick {
              using None = pick_variants::None;
              using Some = pick_variants::Some;

              std::variant<None, Some> value;

              friend bool operator==(const Pick&, const Pick&) = default;
            };
            inline constexpr std::array<std::string_view, 2> kPickSpellings = {"None", "Some"};
            '''), text)

    def test_enum_functions_parse_only_readable_spellings(self):
        self.assertEqual(emit_types.enum_functions(self.schema), lines('''
            std::string_view to_string(Mode value) {
              switch (value) {
                case Mode::Page:
                  return "page";
                case Mode::NewTab:
                  return "new_tab";
              }
              return {};
            }

            std::optional<Mode> parse_mode(std::string_view text) noexcept {
              if (text == "page") return Mode::Page;
              return std::nullopt;
            }
            ''') + [''])

    def test_record_description(self):
        self.assertIn(block('''
            Shape Describe<::a::b::Step>::shape(DescriptionCollection& collection) {
              return collection.register_type(key, {}, false, &build, &body, {"src/a/b.records", 3, 1});
            }

            void Describe<::a::b::Step>::build(DescriptionCollection& collection, NamedDescription& description) {
              description.name = "Step";
              description.module_path = "a::b";
              description.doc = " A step.";
              description.body = body(collection);
            }

            Shape Describe<::a::b::Step>::body(DescriptionCollection& collection) {
              RecordShape record;
              record.fields.push_back(make_field("query", describe<std::string>(collection), "", {}));
              record.fields.push_back(make_field(
                  "depth", describe<std::optional<std::uint8_t>>(collection), " How deep.",
                  {{attr::kFieldDefault, true}, {attr::kOmitWhen, std::string("is_none")}}));
              record.fields.push_back(make_field(
                  "new", describe<std::vector<::a::b::Pick>>(collection), "",
                  {{attr::kFieldDefault, true},
                   {attr::kFieldOutputName, std::string("New")},
                   {attr::kFieldInputName, std::string("New")}}));
              return Shape{std::move(record)};
            }
            '''), '\n'.join(emit_describe.source_part(self.schema)))

    def test_record_codec_and_hooks(self):
        schema = driver.load('''module a;
record Step refuse_unknown check step_ok {
  query: string also "q";
  depth: optional u8;
  mode: Mode = Page written when not_default;
  count: u32 = 0 object_only check a::small written unless zero;
}
enum Mode { Page, Tab }
''', 'a.records')
        self.assertEqual(emit_codec.hook_declarations(schema), lines('''
            // Hooks the schema names: each module defines its own.
            corvane_base::Result<void, std::string> step_ok(const Step& record);
            bool zero(const std::uint32_t& value);
            ''') + [''])
        self.assertIn(block('''
            template <>
            struct Codec<::a::Step> {
              static constexpr CodecKind kind = CodecKind::Record;
              static constexpr std::string_view kQueryAliases[] = {"q"};
              static constexpr std::array<Field, 4> fields = {{
                  {"query", Presence::Required, kQueryAliases},
                  {"depth", Presence::DefaultedInObject, {}},
                  {"mode", Presence::Defaulted, {}},
                  {"count", Presence::DefaultedInObject, {}},
              }};
              static constexpr RecordSpec spec{"Step", fields, UnknownKeys::Refuse, {}};

              static Result<void> read_field(auto& in, std::size_t i, ::a::Step& r) {
                switch (i) {
                  case 0:
                    return read(in, r.query);
                  case 1:
                    return read(in, r.depth);
                  case 2:
                    return read(in, r.mode);
                  default: {
                    TRY(read(in, r.count));
                    auto checked = ::a::small(r.count);
                    if (!checked) return std::unexpected(errors::custom(std::move(checked.error())));
                    return {};
                  }
                }
              }
              static void write_fields(auto& o, const ::a::Step& r) {
                static const ::a::Step defaults{};
                o.field("query", r.query);
                o.field("depth", r.depth);
                o.field_if(r.mode != defaults.mode, "mode", r.mode);
                o.field_if(!::a::zero(r.count), "count", r.count);
              }
              static auto check(const ::a::Step& r) {
                return ::a::step_ok(r);
              }
            };
            '''), '\n'.join(emit_codec.header(schema)))

    def test_union_codec(self):
        text = '\n'.join(emit_codec.header(self.schema))
        self.assertIn(block('''
            struct Codec<::a::b::Pick::Some> {
              static constexpr CodecKind kind = CodecKind::Record;
              static constexpr std::array<Field, 1> fields = {{{"mode", Presence::Defaulted, {}}}};
              static constexpr RecordSpec spec{"Some", fields, UnknownKeys::Skip, "Pick"};
            '''), text)
        self.assertIn(block('''
            struct Codec<::a::b::Pick> {
              static constexpr CodecKind kind = CodecKind::TaggedUnion;
              static constexpr std::array<VariantSpec, 2> variants = {{{"None", "None"}, {"Some", "Some"}}};
              static constexpr UnionSpec spec{"Pick", "kind", variants};
            };
            '''), text)

    def test_one_way_variants(self):
        schema = driver.load('''module a;
enum Mode { Page, Gone never_read never_written, Tab }
union Pick tag "kind" { Some { x: u8; } Gone never_read never_written { y: u8; } Plain; Told never_read; }
union Ext external { Plain; Wrap(u32); Old never_written; }
''', 'a.records')
        # In C++ the never-read variants come last; the runtime's specs hold only the readable ones.
        declarations = '\n'.join(emit_types.declarations(schema))
        self.assertIn('enum class Mode {\n  Page,\n  Tab,\n  Gone,\n};\n', declarations)
        self.assertIn('std::variant<Some, Plain, Gone, Told> value;', declarations)
        self.assertIn('kPickSpellings = {"Some", "Plain", "Gone", "Told"};', declarations)
        text = '\n'.join(emit_codec.header(schema))
        self.assertIn('  static constexpr EnumSpec spec{"Mode", std::span(::a::kModeSpellings).first<2>()};\n', text)
        self.assertIn('variants = {{{"Some", "Some"}, {"Plain", "Plain"}}};\n', text)
        self.assertIn(block('''
            template <>
            inline void write(Writer& w, const ::a::Mode& value) {
              const std::size_t index = static_cast<std::size_t>(value);
              if (index == 2) [[unlikely]] {
                std::fputs("corvane_json: Mode::Gone is never written to JSON\\n", stderr);
                std::abort();
              }
              w.string(::a::kModeSpellings[index]);
            }
            '''), text)
        self.assertIn(block('''
              ObjectWriter o(w);
              o.field("kind", ::a::kPickSpellings[index]);
              switch (index) {
                case 0:
                  Codec<::a::Pick::Some>::write_fields(o, std::get<0>(value.value));
                  break;
                default:  // a variant without fields: the tag alone
                  break;
              }
              o.end();
            }
            '''), text)
        self.assertIn(block('''
              const std::string_view spelling = ::a::kExtSpellings[index];
              switch (index) {
                case 1:
                  w.begin_object();
                  w.key(spelling, true);
                  write(w, std::get<1>(value.value));
                  w.end_object();
                  return;
                default:  // a variant without content: its spelling alone
                  w.string(spelling);
                  return;
              }
            }
            '''), text)
        self.assertTrue({'<cstdio>', '<cstdlib>', '<span>'} <= emit_codec.includes(schema))
        # A type whose variants all travel both ways is written by the runtime.
        self.assertNotIn('write(Writer& w, const ::a::b::Pick& value)', '\n'.join(emit_codec.header(self.schema)))

    def test_undescribed_variants_are_left_out_of_the_description(self):
        schema = driver.load('''module a;
union Call tag "kind" { List { limit: u8; } ClearSince never_read never_written undescribed { since: i64; } }
''', 'a.records')
        source = '\n'.join(emit_describe.source_part(schema))
        self.assertIn('make_variant("List"', source)
        self.assertNotIn('ClearSince', source)
        self.assertNotIn('describe<std::int64_t>', source)
        # The codec still knows the variant: it is made by the program and refused on input.
        self.assertIn('std::variant<List, ClearSince> value;', '\n'.join(emit_types.declarations(schema)))

    def test_multi_line_doc_literal(self):
        schema = driver.load('module m;\n/// One "quoted".\n///\n///  Two \\ back.\nrecord R { }\n', 'm.records')
        source = '\n'.join(emit_describe.source_part(schema))
        self.assertIn('  description.doc = " One \\"quoted\\".\\n"\n      "\\n"\n      "  Two \\\\ back.";\n', source)

    def test_long_signature_with_one_parameter(self):
        schema = driver.load('module a_rather_long::module_path;\n'
                             'union AVeryLongUnionNameThatPushesTheLineOver tag "kind" { A; B { x: u8; } }\n',
                             'm.records')
        source = '\n'.join(emit_describe.source_part(schema))
        self.assertIn('::body(\n    DescriptionCollection& collection) {\n', source)
        self.assertEqual(source.count('DescriptionCollection& collection,\n'), 1)  # build's two parameters

    def test_generation_is_deterministic(self):
        first = driver.generate(driver.load(SCHEMA, 'src/a/b.records'))
        second = driver.generate(driver.load(SCHEMA, 'src/a/b.records'))
        self.assertEqual(first, second)
        self.assertTrue(first[0].startswith('// Generated by tools/recordgen from src/a/b.records. Do not edit.\n'
                                            '#pragma once\n'))
        self.assertIn('#include "a/b.records.hpp"\n', first[1])


class CommandLineTest(unittest.TestCase):
    def run_main(self, root, *schemas):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            code = driver.main(['--root', root, '--out', os.path.join(root, 'out'), *schemas])
        return code, err.getvalue()

    def test_writes_beside_the_include_path_and_only_on_change(self):
        with tempfile.TemporaryDirectory() as root:
            schema = os.path.join(root, 'src', 'a', 'b.records')
            os.makedirs(os.path.dirname(schema))
            with open(schema, 'w', encoding='utf-8') as f:
                f.write(SCHEMA)
            self.assertEqual(self.run_main(root, schema), (0, ''))
            header = os.path.join(root, 'out', 'a', 'b.records.hpp')
            self.assertTrue(os.path.exists(os.path.join(root, 'out', 'a', 'b.records.cpp')))
            os.utime(header, (1, 1))
            self.assertEqual(self.run_main(root, schema), (0, ''))
            self.assertEqual(os.stat(header).st_mtime, 1)  # unchanged text: not rewritten

    def test_schema_error_fails_with_its_position(self):
        with tempfile.TemporaryDirectory() as root:
            schema = os.path.join(root, 'bad.records')
            with open(schema, 'w', encoding='utf-8') as f:
                f.write('module m;\nrecord R {\n  x: Nope;\n}\n')
            self.assertEqual(self.run_main(root, schema), (1, 'bad.records:3:6: unknown type `Nope`\n'))
            self.assertFalse(os.path.exists(os.path.join(root, 'out')))


if __name__ == '__main__':
    unittest.main()
