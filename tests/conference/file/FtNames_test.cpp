/*
 * Tables paths against the name an upload gets and the name a received file gets, then checks the
 * length of the time text.
 */
#include "FtNames.h"

#include <gtest/gtest.h>

TEST(FtNamesTest, FileNamesAreTheTextAfterTheLastSeparator) {
    struct Case {
        char const* path;
        char const* upload;    // GetFileName
        char const* received;  // SafeReceivedName, handle 42
    };
    // GetFileName cuts at the last backslash if there is one, otherwise at the last slash;
    // SafeReceivedName cuts at whichever separator comes last.
    for (Case const& c : {Case{"C:\\dir/sub\\file.txt", "file.txt", "file.txt"},
                          Case{"dir\\sub/file.txt", "sub/file.txt", "file.txt"},
                          Case{"/sdcard/docs/a.pdf", "a.pdf", "a.pdf"}, Case{"plain", "plain", "plain"},
                          Case{"dir/", "", "file-42"}, Case{"..", "..", "file-42"}, Case{".", ".", "file-42"},
                          Case{"a\\..", "..", "file-42"}, Case{"tab\there", "tab\there", "tabhere"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.upload, GetFileName(c.path));
        EXPECT_EQ(c.received, SafeReceivedName(c.path, 42));
    }
    EXPECT_EQ(19u, LocalTimeText().size());
}
