#pragma once
// A name quoted in a text the program shows (an alert's sentence, a menu's item, a tool-tip): set
// apart from the text for the direction of writing, so that an override or embedding in the name
// turns its own letters only and never what the line shows after it.
#include <gtest/gtest.h>

#include <QString>
#include <string>

namespace nw::test {

/// Whether `text` holds `name` set apart, and the rest of the name's line, laid out, runs on to
/// the right of every letter of the name and from left to right.
::testing::AssertionResult nameSetApart(const QString& text, const QString& name);
::testing::AssertionResult nameSetApart(const std::string& text, const std::string& name);

}  // namespace nw::test
