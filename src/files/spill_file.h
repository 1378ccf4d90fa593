// The piece list's texts past its bound in memory, on disk: an unlinked
// temporary file.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/spill_store.h"
#include "engine/transform.h"

namespace cleftwise {

// Opens a temporary file for the piece list's texts past its bound: in the
// folder TMPDIR names, else /tmp (on Windows the user's temporary folder),
// without a name (O_TMPFILE, or a name removed at once; on Windows deleted
// when closed), so that nothing is left behind however the program ends.
// Several threads may read it at once. Throws Failure, with the folder and
// the reason, when it cannot be made; its append() and read() throw Failure
// with the reason.
std::unique_ptr<SpillStore> OpenSpillFile();

// The bound on the bytes of piece texts in memory that runs give each file's
// piece list. Only tests lower it.
inline std::size_t gPieceMemoryBound = kPieceMemoryBound;

// The remover's piece list keeps its texts past gPieceMemoryBound in a file
// from OpenSpillFile(), opened when the first one comes.
inline void SpillPiecesToFile(Remover& remover) {
    remover.spillPiecesTo(OpenSpillFile, gPieceMemoryBound);
}

}  // namespace cleftwise
