/*
 * Exercises an upload as a file cut into blocks numbered from 1, over real files in a temporary
 * directory. The path of a block is request, read with a buffer, then confirmation through the
 * shorter Read overload, which moves the finished count and the percentage. In both overloads
 * 10013 means that the upload goes on and 0 that it is complete or at its last block, while 10011
 * rejects a block number outside the file.
 */
#include "UploadFileList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FtPeers.h"
#include "TestSupport.h"

namespace {

// A file whose reads give fewer bytes than asked, as a failing disk would.
class CShortReadFile : public FileOperatorT {
public:
    unsigned Read(long aOffset, unsigned char* aBuffer, unsigned aLength) override {
        return FileOperatorT::Read(aOffset, aBuffer, aLength / 2);
    }
};

class UploadFileListTest : public ::testing::Test {
protected:
    // The name comes from the size alone, so two calls with one size in a test share a path. The
    // contents come from the size too, which lets a test rebuild the expected bytes.
    std::string File(size_t aSize) {
        std::string path = m_dir.Path() + "/f" + std::to_string(aSize);
        rttest::WriteFile(path, rttest::FtFileBytes(aSize));
        return path;
    }
    rttest::CTempDir m_dir;
};

}  // namespace

TEST_F(UploadFileListTest, BlocksCoverTheFileAndTheLastIsShort) {
    struct Case {
        unsigned size;
        unsigned blockSize;
        unsigned blocks;
        unsigned lastLength;
    };
    // A block size of 0 selects blocks of 65536 bytes: 65537 bytes make two blocks, the second
    // holding 1 byte. The buffer below is as large as the biggest block in the table.
    for (Case const& c : {Case{8192, 8192, 1, 8192}, Case{8193, 8192, 2, 1}, Case{65536, 0, 1, 65536},
                          Case{65537, 0, 2, 1}, Case{100, 1024, 1, 100}, Case{0, 8192, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.blockSize));
        CUploadFileList upload("t", File(c.size), "d", 5, c.size, c.blockSize);
        ASSERT_TRUE(upload.IsOpened());
        EXPECT_EQ(c.blocks, upload.GetBlockCount());
        std::vector<unsigned char> buffer(65536);
        unsigned length = 0;
        unsigned short percent = 7;
        // An empty file has no blocks, so even block 1 is out of range and the upload is done from
        // the start.
        if (c.blocks == 0) {
            EXPECT_EQ(10011, upload.Read(1, buffer.data(), length, percent));
            EXPECT_TRUE(upload.IsDone());
            continue;
        }
        EXPECT_EQ(0, upload.Read(c.blocks, buffer.data(), length, percent)) << "the last block";
        EXPECT_EQ(c.lastLength, length);
        // Reading the last block reports 100 even when block 1 has not been read yet, as in the
        // 8193 byte case.
        EXPECT_EQ(100, percent);
        std::string expected = rttest::FtFileBytes(c.size).substr(c.size - c.lastLength);
        EXPECT_EQ(expected, std::string(buffer.begin(), buffer.begin() + length));
        if (c.blocks > 1) {
            EXPECT_EQ(10013, upload.Read(1, buffer.data(), length, percent));
        }
        EXPECT_EQ(10011, upload.Read(c.blocks + 1, buffer.data(), length, percent));
        EXPECT_EQ(10011, upload.Read(0, buffer.data(), length, percent));
    }
}

TEST_F(UploadFileListTest, BlocksAreRequestedInOrderAndConfirmedToTheEnd) {
    // Five full blocks and one of a single byte make six, so the second request for four can fill
    // only two places and lowers count to 2.
    CUploadFileList upload("t", File(5 * 1024 + 1), "d", 5, 5 * 1024 + 1, 1024);
    ASSERT_EQ(6u, upload.GetBlockCount());
    EXPECT_TRUE(upload.IsRaw());
    unsigned numbers[4];
    unsigned count = 4;
    upload.RequestBlocks(count, numbers);
    EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 4}), std::vector<unsigned>(numbers, numbers + count));
    count = 4;
    upload.RequestBlocks(count, numbers);
    EXPECT_EQ((std::vector<unsigned>{5, 6}), std::vector<unsigned>(numbers, numbers + count));
    count = 4;
    upload.RequestBlocks(count, numbers);
    EXPECT_EQ(0u, count);

    unsigned short percent = 0;
    EXPECT_EQ(10013, upload.Read(2, percent));
    // Progress counts blocks, not bytes, and rounds down: 1 of 6 is 16 and 5 of 6 is 83. The
    // finished prefix stays 0 because block 1 is still open, then jumps to 5 once 1, 3, 4 and 5
    // are confirmed.
    EXPECT_EQ(16, percent);
    EXPECT_EQ(0u, upload.GetFinishedPrefix());
    for (unsigned block : {1u, 3u, 4u, 5u}) EXPECT_EQ(10013, upload.Read(block, percent));
    EXPECT_EQ(83, percent);
    EXPECT_EQ(5u, upload.GetFinishedPrefix());
    EXPECT_EQ(0, upload.Read(6, percent));
    EXPECT_EQ(100, percent);
    EXPECT_TRUE(upload.IsDone());

    // Setting the finished count also moves the request position, even after completion, so the
    // next request starts at block 4. A count of 9 is cut to the 6 blocks there are.
    EXPECT_EQ(3u, upload.SetFinishedBlockCount(3));
    EXPECT_EQ(3u, upload.GetFinishedBlockCount());
    count = 4;
    upload.RequestBlocks(count, numbers);
    EXPECT_EQ((std::vector<unsigned>{4, 5, 6}), std::vector<unsigned>(numbers, numbers + count));
    EXPECT_EQ(9u, upload.SetFinishedBlockCount(9) + 3) << "no more than the blocks there are";

    upload.SetActive(false);
    EXPECT_EQ(10001, upload.Read(1, percent)) << "a cancelled upload confirms nothing";
}

TEST_F(UploadFileListTest, AFileThatCannotBeOpenedOrReadWholeIsNoUpload) {
    CUploadFileList directory("t", m_dir.Path(), "d", 5, 100, 0);
    EXPECT_FALSE(directory.IsOpened());
    CUploadFileList missing("t", m_dir.Path() + "/none", "d", 5, 100, 0);
    EXPECT_FALSE(missing.IsOpened());

    std::string path = File(3000);
    // The reader halves each request, so block 1 asks for 1024 bytes and gets 512. Read still
    // returns 10013, and the caller has to compare the length to notice.
    CUploadFileList shortReads("t", path, "d", 5, 3000, 1024, new CShortReadFile);
    ASSERT_TRUE(shortReads.IsOpened());
    std::vector<unsigned char> buffer(1024);
    unsigned length = 0;
    unsigned short percent = 0;
    EXPECT_EQ(10013, shortReads.Read(1, buffer.data(), length, percent));
    EXPECT_EQ(512u, length) << "the engine refuses to queue such a block";
}
