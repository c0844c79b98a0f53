"""Emits the type descriptions: a corvane_json::Describe<T> specialisation per schema type (declared in the
header, defined in the source) and, for externs declared with `describe`, an inline one in the header."""

from . import cpp

_OMIT_WHEN = {'present': 'is_none', 'non_empty': 'is_empty', 'true': 'is_false', 'not_default': 'is_default',
              'never': 'always'}


def _location(schema, decl):
    return '{%s, %d, %d}' % (cpp.string(schema.path), decl.pos.line, decl.pos.col)


def _guard(qualified):
    return 'CORVANE_DESCRIBED_' + qualified.replace('::', '_')


def header_part(schema):
    """Specialisation declarations for the schema's types; inline ones for described externs."""
    out = ['namespace corvane_json {', '']
    for decl in schema.types():
        name = cpp.qualified(decl, schema.module)
        out += ['template <>', 'struct Describe<::%s> {' % name,
                '  static constexpr std::string_view key = %s;' % cpp.string(name),
                '  static Shape shape(DescriptionCollection& collection);',
                '  static void build(DescriptionCollection& collection, NamedDescription& description);',
                '  static Shape body(DescriptionCollection& collection);', '};', '']
    for ext in schema.externs():
        if ext.describe is None:
            continue
        name = cpp.qualified(ext, schema.module)
        body = 'return describe<%s>(collection);' % cpp.type_name(ext.describe, schema.module, True)
        # Several schemas may describe the same hand-written type; the first included definition serves.
        out += ['#ifndef %s' % _guard(name), '#define %s' % _guard(name),
                'template <>', 'struct Describe<::%s> {' % name,
                '  static constexpr std::string_view key = %s;' % cpp.string(name),
                '  static Shape shape(DescriptionCollection& collection) {',
                cpp.call('return collection.register_type', ['key', '{}', 'false', '&build', '&body',
                                                             _location(schema, ext)], 4, ';'),
                '  }',
                '  static void build(DescriptionCollection& collection, NamedDescription& description) {']
        out += _build_lines(ext.name, name.rsplit('::', 1)[0], ext.doc, 4)
        out += ['  }', '  static Shape body(DescriptionCollection& collection) {', '    ' + body, '  }',
                '};', '#endif', '']
    out.append('}  // namespace corvane_json')
    return out


def _build_lines(name, module, doc, indent):
    pad = ' ' * indent
    out = ['%sdescription.name = %s;' % (pad, cpp.string(name)),
           '%sdescription.module_path = %s;' % (pad, cpp.string(module))]
    if doc:
        out.append('%sdescription.doc = %s;' % (pad, cpp.doc_literal(doc, indent + 4)))
    out.append('%sdescription.body = body(collection);' % pad)
    return out


def source_part(schema):
    out = ['namespace corvane_json {', '']
    for decl in schema.types():
        spec = 'Describe<::%s>' % cpp.qualified(decl, schema.module)
        out += ['Shape %s::shape(DescriptionCollection& collection) {' % spec,
                cpp.call('return collection.register_type', ['key', '{}', 'false', '&build', '&body',
                                                             _location(schema, decl)], 2, ';'),
                '}', '']
        out += _signature('void %s::build' % spec, ['DescriptionCollection& collection',
                                                    'NamedDescription& description'])
        out += _build_lines(decl.name, schema.module, decl.doc, 2) + ['}', '']
        unused = not any(True for _ in _described_types(decl))
        out += _signature('Shape %s::body' % spec, ['DescriptionCollection& collection'], unused)
        out += (_record_body if decl.kind == 'record' else _union_body)(decl, schema.module)
        out += ['}', '']
    out.append('}  // namespace corvane_json')
    return out


def _attributes(pairs, indent):
    items = ['{attr::%s, %s}' % (key, 'true' if value is True else 'std::string(%s)' % cpp.string(value))
             for key, value in pairs]
    one = '{%s}' % ', '.join(items)
    return one if len(one) + indent + 6 <= cpp.COLUMNS else '{%s}' % ',\n '.join(items)


def _signature(head, params, unused=False):
    """A function definition's first line, the parameters aligned under the first when it is too long."""
    if unused:
        params = [p.rsplit(' ', 1)[0] for p in params]
    one = '%s(%s) {' % (head, ', '.join(params))
    if len(one) <= cpp.COLUMNS:
        return [one]
    if len(params) == 1:  # a long qualified name: the one parameter goes on the next line
        return ['%s(' % head, '    %s) {' % params[0]]
    return ['%s(%s,' % (head, params[0])] + [' ' * (len(head) + 1) + p + ',' for p in params[1:-1]] + [
        ' ' * (len(head) + 1) + params[-1] + ') {']


def _field(f, module, indent):
    shape_type = f.shape or f.type
    attributes = []
    if f.default is not None:
        attributes.append(('kFieldDefault', True))
    if f.renamed:
        attributes += [('kFieldOutputName', f.key), ('kFieldInputName', f.key)]
    how, test = f.written
    if how != 'always':
        attributes.append(('kOmitWhen', test if how == 'unless' else _OMIT_WHEN[how]))
    if f.shape is not None:
        attributes.append(('kExplicitShape', True))
    if f.flatten:
        attributes.append(('kFlatten', True))
    return [cpp.string(f.name), 'describe<%s>(collection)' % cpp.type_name(shape_type, module, True),
            cpp.doc_literal(f.doc, indent + 4), _attributes(attributes, indent)]


def _described_types(decl):
    """The fields and contents whose shapes a body describes."""
    for v in _described_variants(decl):
        yield from (v.fields or [])
        if v.content is not None:
            yield v.content
    yield from getattr(decl, 'fields', [])


def _container(node, var):
    pairs = []
    if node.case is not None:
        pairs += [('kOutputCase', node.case), ('kInputCase', node.case)]
    if getattr(node, 'tag', None) is not None:
        pairs.append(('kTag', node.tag))
    if getattr(node, 'external', False):
        pairs.append(('kExternal', True))
    if getattr(node, 'all_default', False):
        pairs.append(('kRecordDefault', True))
    out = []
    for key, value in pairs:
        if value is True:
            out.append('  set_flag(%s.attributes, attr::%s);' % (var, key))
        else:
            out.append('  set_text(%s.attributes, attr::%s, %s);' % (var, key, cpp.string(value)))
    return out


def _record_body(decl, module):
    out = ['  RecordShape record;']
    for f in decl.fields:
        out.append(cpp.call('record.fields.push_back(make_field', _field(f, module, 2), 2, ');'))
    return out + _container(decl, 'record') + ['  return Shape{std::move(record)};']


def _described_variants(decl):
    """The variants a description lists: all but those marked `undescribed`."""
    return [v for v in getattr(decl, 'variants', []) if not v.undescribed]


def _union_body(decl, module):
    out = ['  UnionShape shape;']
    for v in _described_variants(decl):
        attributes = []
        if v.spelling_explicit:
            attributes += [('kVariantOutputName', v.spelling), ('kVariantInputName', v.spelling)]
        attributes += [('kNeverWritten', True)] if v.never_written else []
        attributes += [('kNeverRead', True)] if v.never_read else []
        args = [cpp.string(v.name), cpp.doc_literal(v.doc, 6)]
        if v.fields is not None:
            out.append('  {')
            out.append('    std::vector<FieldDescription> fields;')
            for f in v.fields:
                out.append(cpp.call('fields.push_back(make_field', _field(f, module, 4), 4, ');'))
            out.append(cpp.call('shape.variants.push_back(make_variant', args + [
                'std::move(fields)', _attributes(attributes, 4)], 4, ');'))
            out.append('  }')
            continue
        if v.content is not None:
            args.append('std::vector<ShapeBox>{describe<%s>(collection)}' % cpp.type_name(v.content, module, True))
        out.append(cpp.call('shape.variants.push_back(make_variant', args + [_attributes(attributes, 2)], 2, ');'))
    if all(v.fields is None and v.content is None for v in decl.variants):
        out[0] = '  UnionShape shape;  // a string enumeration: variants without data'
    return out + _container(decl, 'shape') + ['  return Shape{std::move(shape)};']
