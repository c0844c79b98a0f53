"""The record generator: schema text -> model (syntax, model) -> C++ (emit_types, emit_describe)."""
