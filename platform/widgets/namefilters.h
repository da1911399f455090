#pragma once
// File dialog filters as the programs write them, turned into Qt's name
// filters.
//
// A filter lists pairs of a description and its patterns, separated by '|';
// several patterns in one pair are separated by ';'. An empty description ends
// the list, so "AVI files (*.avi)|*.avi||" holds one pair.
#include <QStringList>
#include <string_view>

namespace platform::widgets {

// "C64 Animation|*.ani|All files|*.*" gives "C64 Animation (*.ani)" and
// "All files (*)": the patterns in parentheses after the description (unless
// it ends with them already), blanks between patterns, and "*.*" as "*",
// which means every name, with or without a dot, as it does in those filters.
QStringList NameFilters(std::string_view filter);

}  // namespace platform::widgets
