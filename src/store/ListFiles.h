#pragma once

#include <set>
#include <string>

#include "common/ErrorReporter.h"
#include "model/ListStore.h"
#include "store/AddressFile.h"
#include "store/FileIo.h"

namespace sorvane::store {

// Reads the seven list files into the store's lists, in the order
// friend.dat, contacts.dat, whitelist.dat, reject.dat, checksum.dat,
// URL.dat, Status.dat, through the lists' own operations (the store's
// `isLoading` must be set). A file that cannot be opened leaves its list
// empty and, for four of them and only when an account is configured, is
// named in a message box titled "Error". Returns the files that exist but
// could not be read, which SaveListFiles must not overwrite. The caller
// holds the store lock.
std::set<std::string> LoadListFiles(model::ListStore& store, common::ErrorReporter& errors, const Pump& pump = {});

// Writes the seven files in the same order, each replaced whole; the status
// list is first brought up to date from the messages still listed. A file
// that cannot be written keeps its old content and is named in a message
// box titled "Error"; so is every file in `keep`, which is not touched.
// The caller holds the store lock.
void SaveListFiles(model::ListStore& store, common::ErrorReporter& errors, const std::set<std::string>& keep = {},
                   const BeforeReplace& beforeReplace = {});

}  // namespace sorvane::store
