#pragma once
// The stored records of the first form of the work tables: `NodeV1` with its `OutputV1` list, and
// `QuestionV1`, declared in work_records_v1.records. They are read strictly (every key known, each once,
// the required ones present) from the stored text by `corvane_json::from_text`; the conversion to the
// current form (work_migration_v2.hpp) is their only reader.

#include "corvane_store/work_records_v1.records.hpp"
