// Temporary media databases: the working database of every mission document and the pair that a
// save writes before it replaces the target. They live in the process's private folder, named
// "_kv" and a number.
#pragma once

#include <string>

#include "lib/rdb/rdb.h"

// The base name (no extension) of a new temporary pair. Empty, after error 14 was shown, when
// there is no private folder.
std::string MakeTempDBName();
// A new pair at a new temporary name, which goes to `name`; null (name empty) when there is no
// name or creating it raised.
RdbPtr CreateTempDB(std::string& name);
// Closes the pair (null does nothing): 1, or 0 when closing failed. `db` is null afterwards.
int CloseTempDB(RdbPtr& db);
// Deletes the pair's files (and a journal left beside them); failures are ignored.
void DeleteTempDB(const std::string& name);

// Puts the pair `tempBase` (.NVD and .NVX) in the place of the pair named by `target` (its
// extension replaced) in one step (dbReplacePair): both new files are copied beside the target,
// an intent file naming them reaches the disk, and only then are they renamed over the pair; an
// open of the pair finishes a replacement that was interrupted after that point. A failure
// before it leaves the target as it was. A target pair that another program has open is refused
// (32). 0, or the table's code of the failure; where the database layer refused the replacement
// with a text of its own (the names in its way and what to do), that text goes to `*refusal`.
int ReplaceDbPair(const std::string& tempBase, const std::string& target,
                  std::string* refusal = nullptr);
