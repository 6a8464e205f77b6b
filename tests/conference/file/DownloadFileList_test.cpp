/*
 * Checks a download's file writer against real files in a temporary directory. The first test
 * takes one object from refusal before Init, through blocks written in order, to completion; the
 * second covers downloads that end early or cannot start. Results are numeric codes that the tests
 * pin down: 10015 for a block that cannot be taken now, 10013 while more blocks are due, 10012 for
 * a repeated block and 0 once the file is whole.
 */
#include "DownloadFileList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FtPeers.h"
#include "TestSupport.h"

namespace {

// Writes that reach the disk only in part.
class CShortWriteFile : public FileOperatorT {
public:
    // Passes on one byte less than asked. A length of 0 stays 0, because 0 - 1 would wrap to a
    // huge unsigned value.
    unsigned Write(long aOffset, unsigned char* aData, unsigned aLength) override {
        return FileOperatorT::Write(aOffset, aData, aLength ? aLength - 1 : 0);
    }
};

unsigned char* Data(std::string& aText) { return reinterpret_cast<unsigned char*>(&aText[0]); }

}  // namespace

TEST(DownloadFileListTest, BlocksAreWrittenOnceEachBehindTheOnesBefore) {
    rttest::CTempDir dir;
    std::string save = dir.Path() + "/save";
    // Seven bytes in three blocks numbered from 3, so 3, 4 and 5 are valid and 2 and 6 lie just
    // outside.
    CDownloadFileList download(COrvoSID(1), "a.txt", "a.txt", 9, 7, 3, 3);
    unsigned short percent = 0;
    std::string one = "ab", two = "cde", three = "fg";
    EXPECT_EQ(10015, download.Write(3, Data(one), 2, percent)) << "not started";
    ASSERT_EQ(0, download.Init(save));
    EXPECT_TRUE(download.IsActive());
    EXPECT_EQ(save, download.GetName());
    EXPECT_EQ("a.txt", download.GetAnnouncedName());
    EXPECT_EQ(10015, download.Write(2, Data(one), 2, percent)) << "below the first block";
    EXPECT_EQ(10015, download.Write(6, Data(one), 2, percent)) << "above the last block";
    EXPECT_EQ(10013, download.Write(3, Data(one), 2, percent));
    EXPECT_EQ(33, percent);
    EXPECT_EQ(10012, download.Write(3, Data(two), 3, percent)) << "a block is written once";
    EXPECT_EQ(10013, download.Write(4, Data(two), 3, percent));
    // Positions follow from the lengths already written: block 5 starts at 2 + 3 = 5.
    EXPECT_EQ(5u, download.GetFilePos(5));
    EXPECT_EQ(2u, download.GetFilePos(3));
    EXPECT_EQ(4, download.GetLastWritten());
    EXPECT_EQ(0, download.Write(5, Data(three), 2, percent));
    EXPECT_EQ(100, percent);
    EXPECT_TRUE(download.IsComplete());
    EXPECT_EQ("abcdefg", rttest::ReadFile(save));
    EXPECT_EQ(0, download.Cancel());
    EXPECT_TRUE(std::filesystem::exists(save)) << "a finished file stays";
}

TEST(DownloadFileListTest, CancelRemovesOnlyAFileBeingWritten) {
    rttest::CTempDir dir;
    std::string save = dir.Path() + "/save";
    CDownloadFileList never(COrvoSID(1), "a", "a", 9, 7, 1, 2);
    rttest::WriteFile(dir.Path() + "/a", "someone's file");
    EXPECT_EQ(0, never.Cancel());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/a")) << "a download never started removes nothing";

    CDownloadFileList partial(COrvoSID(1), "a", "a", 9, 7, 1, 2);
    ASSERT_EQ(0, partial.Init(save));
    std::string bytes = "abcd";
    unsigned short percent = 0;
    EXPECT_EQ(10013, partial.Write(1, Data(bytes), 4, percent));
    EXPECT_EQ(0, partial.Cancel());
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_FALSE(partial.IsActive());
    // Cancel has already removed the file, and removing a missing file still returns 0.
    EXPECT_EQ(0, CDownloadFileList::RemoveFile(save.c_str()));

    CDownloadFileList unopenable(COrvoSID(1), "a", "a", 9, 7, 1, 2);
    // The save path is a directory, which cannot be opened for writing.
    EXPECT_EQ(10001, unopenable.Init(dir.Path()));
    EXPECT_FALSE(unopenable.IsActive());

    CDownloadFileList shortWrites(COrvoSID(1), "a", "a", 9, 7, 1, 2, new CShortWriteFile);
    ASSERT_EQ(0, shortWrites.Init(save));
    EXPECT_EQ(10001, shortWrites.Write(1, Data(bytes), 4, percent)) << "a write that fell short is no block";
}
