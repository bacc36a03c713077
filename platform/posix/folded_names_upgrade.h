// The case folds of names that system.db keeps for lookups (the `folded`
// columns of the registry and the services). Files written before names were
// compared through the Unicode upcase table hold folds of Latin-1 letters
// only, under which a name such as ΣΑ is not found as σα. The file's
// user_version says which folds it holds.
#pragma once

namespace platform::posix {

class Database;

// The user_version of a file whose folded columns hold the upcase table's
// folds (0, SQLite's first value, is a file of the Latin-1 folds or a new one).
inline constexpr int kUpcaseFoldsVersion = 1;

// Brings an older file up to kUpcaseFoldsVersion: every folded column
// computed again with the current table, and the version recorded, in one
// write transaction, so that it happens once, whole, whichever process opens
// the file first. Throws DatabaseError, with the file left as it was, when
// two names of one key (or two services) are one name under the table.
void UpgradeFoldedNames(Database& db);

}  // namespace platform::posix
