/*
 * Builds the merge errors, pairing each kind with the fixed sentence its `what()` returns.
 */
#include "merger/MergeError.h"

namespace selvy::ALSMerger {

MergeError MergeError::empty() { return MergeError(Kind::empty, "No songs to merge."); }

MergeError MergeError::badDocument() { return MergeError(Kind::badDocument, "A song file was not a readable Live set."); }

}  // namespace selvy::ALSMerger
