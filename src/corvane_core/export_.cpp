#include "corvane_core/export_.hpp"

#include <cstdio>

#include "corvane_base/text.hpp"

namespace corvane_core::export_ {

namespace {

namespace text = corvane_base::text;

void indent(std::size_t depth, std::string& out) {
  out.append(4 * depth, ' ');
}

// The proleptic Gregorian date of a day count from 1970-01-01 (after Howard Hinnant's civil_from_days).
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t month_index = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

void push_timestamp(std::int64_t seconds, std::string& out) {
  // Floor division, so times before 1970 fall on the day before.
  std::int64_t days = seconds / 86400;
  std::int64_t second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  char buffer[64];
  const int hours = static_cast<int>(second_of_day / 3600);
  const int minutes = static_cast<int>(second_of_day / 60 % 60);
  const int secs = static_cast<int>(second_of_day % 60);
  // The year has at least four digits; a year before year 0 (astronomical numbering) carries a minus sign.
  const int size =
      std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02uT%02d:%02d:%02dZ", date.year < 0 ? "-" : "",
                    static_cast<long long>(date.year < 0 ? -date.year : date.year), date.month, date.day,
                    hours, minutes, secs);
  out.append(buffer, static_cast<std::size_t>(size));
}

}  // namespace

std::string bookmarks_html(std::span<const BookmarkRow> rows) {
  RowsByParent by_parent;
  for (const BookmarkRow& row : rows) by_parent[row.parent].push_back(&row);
  std::string out(kBookmarkFileHeader);
  write_folder(by_parent, std::nullopt, 0, out);
  return out;
}

void write_folder(const RowsByParent& rows, std::optional<std::int64_t> parent, std::size_t depth,
                  std::string& out) {
  indent(depth, out);
  out += "<DL><p>\n";
  if (auto group = rows.find(parent); group != rows.end()) {
    for (const BookmarkRow* row : group->second) {
      if (row->url) {
        indent(depth + 1, out);
        out += "<DT><A HREF=\"";
        escape_html(*row->url, out);
        out += "\">";
        escape_html(row->title, out);
        out += "</A>\n";
      } else if (depth <= kMaxFolderDepth) {
        indent(depth + 1, out);
        out += "<DT><H3>";
        escape_html(row->title, out);
        out += "</H3>\n";
        write_folder(rows, row->id, depth + 1, out);
      }
    }
  }
  indent(depth, out);
  out += "</DL><p>\n";
}

void escape_html(std::string_view input, std::string& out) {
  for (std::size_t pos = 0; pos < input.size();) {
    const auto c = text::decode_char(input, pos);
    pos += c.size;
    switch (c.value) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (text::is_control(c.value)) {
          out += ' ';
        } else {
          text::append_char(out, c.value);
        }
    }
  }
}

void push_history_rows(std::span<const HistoryRow> rows, std::string& out) {
  for (const HistoryRow& row : rows) {
    push_timestamp(row.visited_at, out);
    out += ',';
    push_csv_field(row.title, out);
    out += ',';
    push_csv_field(row.url, out);
    out += "\r\n";
  }
}

void push_csv_field(std::string_view input, std::string& out) {
  std::string field;
  field.reserve(input.size());
  for (std::size_t pos = 0; pos < input.size();) {
    const auto c = text::decode_char(input, pos);
    pos += c.size;
    text::append_char(field, c.value != '\t' && text::is_control(c.value) ? U' ' : c.value);
  }
  const auto push_quoted = [&](std::string_view prefix) {
    out += '"';
    out += prefix;
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  };
  if (!field.empty() && std::string_view("=+-@\t").find(field.front()) != std::string_view::npos) {
    push_quoted("'");
  } else if (field.find_first_of(",\"\t") != std::string::npos) {
    push_quoted("");
  } else {
    out += field;
  }
}

}  // namespace corvane_core::export_
