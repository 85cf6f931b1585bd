// The folder tree file reader over arbitrary bytes: what it keeps is a consistent tree of
// allowed names, and writing that tree and reading it again gives the same lines.
#include "FuzzFile.h"

#include "folders/FolderTreeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzzPath("fuzz_tree", ".vd");
    if (!writeFuzzFile(path, data, size))
        return 0;
    const FolderTreeRead read = ReadFolderTreeFile(path);
    int previous = -1;
    for (const FolderLine& line : read.lines) {
        if (line.depth < 0 || line.depth > previous + 1 || !FolderTreeCanHold(line.text))
            __builtin_trap();
        previous = line.depth;
    }
    const FolderTreeRead again = ParseFolderTree(FormatFolderTree(read.lines));
    if (!again.error.isEmpty() || again.lines != read.lines)
        __builtin_trap();
    return 0;
}
