#pragma once
// Helpers for the settings store's tests: a store with every property away from its initial
// value, and content comparison of two stores (points compared by their coded fields).
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace nw::test {

// Assigns every persisted property a value that differs from its initial value and from its
// loading fallback; every optional property holds a value.
void fillWithDistinctValues(SettingsStore& store);

// Names of the persisted properties whose values differ between the two stores (points and curve
// points compared by their coded fields, not by identity).
std::vector<std::string> differingPersistedProperties(const SettingsStore& a, const SettingsStore& b);

}  // namespace nw::test
