/*
 * Checks image objects and data blocks at the byte level: what they write, what they accept back
 * and which codes they answer when input or memory fails. Expected bytes are built by hand with
 * CWireBytes and compared with the serialised archive, while received bytes go through CReceived
 * into CreateObject and SerializeFromArchive. The allocation-hook globals are shared state: a test
 * that makes allocations fail must switch them back at once, and the largest-allocation mark must
 * be cleared just before the read being measured.
 */
#include "DsIDObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "AllocationHook.h"
#include "PduWire.h"
#include "ReceivedArchive.h"

namespace {

using rttest::CWireBytes;

// Serialises into a fresh archive on each call, so results never run together and a test can write
// the same object again after changing it.
std::string Written(CEMObject& aObject) {
    CEMMemArchive archive(64);
    aObject.SerializeToArchive(archive);
    return rttest::ArchiveBytes(archive);
}

using CReceived = rttest::CReceivedArchive;

// The pointer borrows the string's buffer. A literal argument makes a temporary string that lives
// only to the end of the full expression, so the result may be passed to a call but not kept.
unsigned char const* Bytes(std::string const& aText) { return reinterpret_cast<unsigned char const*>(aText.data()); }

std::string const kImage = "0123456789";
// What a refused read may still allocate (the logger's first line, say): far below the declared sizes.
size_t const kFarBelowTheDeclared = 0x100000;

// Three 32-bit words, 12 bytes in all: the kind, a zero and the object ID. An object with no block
// writes nothing more.
CWireBytes Header(unsigned aKind, unsigned aObjectID) {
    return CWireBytes().U32(aKind).U32(0).U32(aObjectID);
}

}  // namespace

TEST(DsIDObject, EveryKindIsWrittenAsTheLayoutSays) {
    CDsJpegObject jpeg;
    ASSERT_EQ(jpeg.SetJpegBits(Bytes(kImage), 10), DS_BITS_OK);
    // After the header come a zero word, the byte count and the bytes themselves: 12 + 4 + 4 + 10
    // gives the 30 bytes expected below.
    EXPECT_EQ(Written(jpeg), Header(5, jpeg.GetObjID()).U32(0).U32(10).Raw(kImage).Get());
    EXPECT_EQ(Written(jpeg).size(), 30u);

    CDsPngObject png(Bytes(kImage), 4);
    EXPECT_EQ(Written(png), Header(7, png.GetObjID()).U32(0).U32(4).Raw("0123").Get());

    CDsEmfObject emf;
    EXPECT_EQ(Written(emf), Header(1, emf.GetObjID()).Get()) << "no block: the header alone";
    ASSERT_EQ(emf.SetEmfBits(Bytes(kImage), 8, nullptr, 0), DS_BITS_OK);
    // The block size covers the two length words as well as the data: 4 + 4 + 8 = 16.
    EXPECT_EQ(Written(emf), Header(1, emf.GetObjID()).U32(0).U32(16).U32(8).U32(0).Raw("01234567").Get());
    ASSERT_EQ(emf.SetEmfBits(Bytes(kImage), 8, Bytes("alt!"), 4), DS_BITS_OK);
    // Only the alternative bytes are carried, so the size is 4 + 4 + 4 = 12, yet the first length
    // word still says 8.
    EXPECT_EQ(Written(emf), Header(1, emf.GetObjID()).U32(0).U32(12).U32(8).U32(4).Raw("alt!").Get())
        << "the alternative bytes replace the bytes";

    CDsWmfObject wmf;
    // Unlike the other setters, success here answers a size: the 4-byte length word plus 5 data
    // bytes make 9. Failures still answer the shared codes, as the next test shows.
    EXPECT_EQ(wmf.SetWmfBits(Bytes(kImage), 5), 9) << "the byte count of the block";
    EXPECT_EQ(Written(wmf), Header(6, wmf.GetObjID()).U32(0).U32(9).U32(5).Raw("01234").Get());
    wmf.Release();
    EXPECT_EQ(Written(wmf), Header(6, wmf.GetObjID()).Get());
}

TEST(DsIDObject, BitsSettersAndGettersAnswerTheirCodes) {
    CDsJpegObject jpeg;
    unsigned char* out = nullptr;
    unsigned length = 0;
    EXPECT_EQ(jpeg.GetJpegBits(out, length), DS_BITS_NONE);
    EXPECT_EQ(jpeg.SetJpegBits(nullptr, 10), DS_BITS_NONE);
    EXPECT_EQ(jpeg.SetJpegBits(Bytes(kImage), 0), DS_BITS_NONE);
    CDsEmfObject emf;
    EXPECT_EQ(emf.SetEmfBits(nullptr, 8, nullptr, 0), DS_BITS_NONE);
    CDsWmfObject wmf;
    EXPECT_EQ(wmf.SetWmfBits(Bytes(kImage), 0), DS_BITS_NONE);

    // Each failure flag is up only around the calls under test and comes down before the
    // expectations, so that the test framework's own allocations cannot be caught by it.
    rttest::g_failNothrowObjects = true;
    int noBlock = jpeg.SetJpegBits(Bytes(kImage), 10);
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(noBlock, DS_BITS_NO_BLOCK);
    // Now the block object itself can be allocated but its byte array cannot, which has a code of
    // its own.
    rttest::g_failNothrowArrays = true;
    int noData = jpeg.SetJpegBits(Bytes(kImage), 10);
    int noWmfData = wmf.SetWmfBits(Bytes(kImage), 10);
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(noData, DS_BITS_NO_DATA);
    EXPECT_EQ(noWmfData, DS_BITS_NO_DATA);
    EXPECT_EQ(jpeg.GetDataSize(), 0u) << "the block without data was dropped";

    ASSERT_EQ(jpeg.SetJpegBits(Bytes(kImage), 10), DS_BITS_OK);
    // The getter hands out a fresh copy, so it can run out of memory although the object holds its
    // data. It answers the same code as a setter that got no block object.
    rttest::g_failNothrowArrays = true;
    int noCopy = jpeg.GetJpegBits(out, length);
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(noCopy, DS_BITS_NO_BLOCK);
    EXPECT_EQ(emf.GetEmfBits(out, length), 0);
}

TEST(DsIDObject, CreateObjectPeeksAtTheKindAndLeavesThePosition) {
    struct Case {
        // Kind 6 is what a WMF object writes, yet no object is made for it here. 0x80000005 shows
        // that the whole word is compared: masking off the high bit would turn it into 5.
        unsigned kind;
        char const* made;  // none when null
    } const cases[] = {{1, typeid(CDsEmfObject).name()},  {4, typeid(CDsDibObject).name()},
                       {5, typeid(CDsJpegObject).name()}, {7, typeid(CDsPngObject).name()},
                       {6, nullptr},                      {0, nullptr},
                       {2, nullptr},                      {0x80000005u, nullptr}};
    for (Case const& c : cases) {
        // Three leading bytes put the kind at offset 3, so a peek that rewound to the start
        // instead of to the earlier position would be noticed.
        CReceived received(CWireBytes().Raw("xyz").U32(c.kind).U32(0).U32(1));
        received.Get().Seek(CEMArchive::ILSeekBegin, 3);
        std::unique_ptr<CDsIDObject> object(CDsIDObject::CreateObject(received.Get()));
        EXPECT_EQ(received.Get().Tell(), 3) << c.kind;
        if (!c.made) {
            EXPECT_EQ(object, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(object, nullptr) << c.kind;
        EXPECT_STREQ(typeid(*object).name(), c.made);
    }
    // The explicit length keeps the embedded zero bytes. Three bytes cannot hold the 4-byte kind,
    // so nothing is made.
    CReceived shortKind(std::string("\x05\x00\x00", 3));
    EXPECT_EQ(std::unique_ptr<CDsIDObject>(CDsIDObject::CreateObject(shortKind.Get())), nullptr);

    // The overload taking a plain number makes fewer kinds than the archive one: 1 and 4 give an
    // object from an archive but null here.
    for (int kind : {5, 7}) EXPECT_EQ(std::unique_ptr<CDsIDObject>(CDsIDObject::CreateObject(kind))->GetObjKind(),
                                      static_cast<unsigned>(kind));
    for (int kind : {1, 4, 6, 0}) EXPECT_EQ(std::unique_ptr<CDsIDObject>(CDsIDObject::CreateObject(kind)), nullptr);
}

TEST(DsIDObject, ImagesReadBackAsSent) {
    CDsJpegObject jpeg;
    jpeg.SetJpegBits(Bytes(kImage), 10);
    CDsPngObject png(Bytes(kImage), 7);
    struct Case {
        CDsDibObject* sent;
        std::string bytes;
    } const cases[] = {{&jpeg, kImage}, {&png, kImage.substr(0, 7)}};
    for (Case const& c : cases) {
        CReceived received(Written(*c.sent));
        std::unique_ptr<CDsIDObject> object(CDsIDObject::CreateObject(received.Get()));
        ASSERT_NE(object, nullptr);
        // Reading starts at the kind word again, which works only because CreateObject left the
        // position where it was.
        ASSERT_EQ(object->SerializeFromArchive(received.Get()), 1);
        EXPECT_EQ(object->GetObjID(), c.sent->GetObjID());
        unsigned char* out = nullptr;
        unsigned length = 0;
        int result = object->GetObjKind() == DS_OBJECT_JPEG
                         ? static_cast<CDsJpegObject&>(*object).GetJpegBits(out, length)
                         : static_cast<CDsPngObject&>(*object).GetPngBits(out, length);
        ASSERT_EQ(result, DS_BITS_OK);
        // The getter's array belongs to the caller and must be released with delete[].
        std::unique_ptr<unsigned char[]> owned(out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes);
        int kind = 0;
        EXPECT_NE(object->GetDataBlock(kind), nullptr);
        EXPECT_EQ(kind, 1);
    }
}

// Objects of different types draw from one counter, so construction order matters: another object
// created between these three would break the expected differences.
TEST(DsIDObject, ObjectsTakeConsecutiveIds) {
    CDsJpegObject first;
    CDsEmfObject second;
    CDsWmfObject third;
    EXPECT_EQ(second.GetObjID(), first.GetObjID() + 1);
    EXPECT_EQ(third.GetObjID(), second.GetObjID() + 1);
}

TEST(DsIDObject, ReadsThatTheBytesCannotHoldAreRefusedBeforeAllocating) {
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"size beyond the rest", Header(5, 1).U32(0).U32(0x7FFFFFF0u).Raw("abcd")},
        {"size one past the rest", Header(5, 1).U32(0).U32(5).Raw("abcd")},
        {"no data at all", Header(5, 1).U32(0).U32(0)},
        {"cut in the block header", Header(5, 1).U32(0)},
        {"cut in the object header", CWireBytes().U32(5).U32(0)},
    };
    for (Case const& c : cases) {
        CReceived received(c.bytes);
        CDsJpegObject object;
        // Cleared after the object and archive exist, so the mark reflects the read and not the
        // setup.
        rttest::g_largestAllocation = 0;
        EXPECT_EQ(object.SerializeFromArchive(received.Get()), 0) << c.name;
        EXPECT_LT(rttest::g_largestAllocation.load(), kFarBelowTheDeclared) << c.name;
        unsigned char* out = nullptr;
        unsigned length = 0;
        EXPECT_EQ(object.GetJpegBits(out, length), DS_BITS_NONE) << c.name;
    }
    CReceived exact(Header(5, 1).U32(0).U32(4).Raw("abcd"));
    CDsJpegObject object;
    EXPECT_EQ(object.SerializeFromArchive(exact.Get()), 1);
    EXPECT_EQ(object.GetDataSize(), 4u);
}

TEST(DsBlock, DescriptionIsWrittenAndReadWithItsItems) {
    CDsBlock block(8);
    block.DsBlockID(0x21);
    block.SetBlockKind(2);
    block.Write(0, Bytes("abcdefgh"), 8);
    for (int i = 0; i < 2; ++i) {
        // The block receives the item by raw pointer, and the test never deletes it.
        auto* item = new CDsBlockItem(&block);
        item->SetItemID(static_cast<int>(block.GetNewBlockItemID()));
        item->SetLength(4);
        item->SetOffset(4 * i);
        block.PushItem(item);
    }
    // ID, kind, size and item count come first, then ID, length and offset for each item: 1, 4, 0
    // and 2, 4, 4. The eight data bytes are not part of the description.
    std::string const golden = CWireBytes().U32(0x21).U32(2).U32(8).U32(2).U32(1).U32(4).U32(0).U32(2).U32(4).U32(4);
    CEMMemArchive out(64);
    block.SerializeInfoToArchive(out);
    EXPECT_EQ(rttest::ArchiveBytes(out), golden);

    CReceived received(golden);
    CDsBlock read;
    ASSERT_EQ(read.SerializeInfoFromArchive(received.Get()), 1);
    ASSERT_EQ(read.GetItemCount(), 2u);
    EXPECT_EQ(read.GetItemByID(2)->GetOffset(), 4);
    EXPECT_EQ(read.GetItemByID(2)->DsBlock(), &read);
    EXPECT_EQ(read.GetItemByID(3), nullptr);

    CDsBlockItem* found = nullptr;
    // The last argument skips bytes inside each item. Item 2 covers "efgh", so skipping one leaves
    // "fgh", which matches; item 1 would offer "bcd".
    EXPECT_EQ(block.CheckItemExist(Bytes("fgh"), 3, found, 1), 1);
    EXPECT_EQ(found, block.GetItemByID(2));
    EXPECT_EQ(block.CheckItemExist(Bytes("xyz"), 3, found, 1), 0);
    EXPECT_EQ(read.CheckItemExist(Bytes("fgh"), 3, found, 1), 0) << "a description alone has no bytes";
}

TEST(DsBlock, ItemCountTheBytesCannotHoldIsRefusedBeforeAnyItem) {
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"huge count", CWireBytes().U32(1).U32(0).U32(0).U32(0x10000000u).U32(1).U32(2).U32(3)},
        {"one item short", CWireBytes().U32(1).U32(0).U32(0).U32(2).U32(1).U32(2).U32(3).U32(4).U32(5)},
        {"cut header", CWireBytes().U32(1).U32(0).U32(0)},
    };
    for (Case const& c : cases) {
        CReceived received(c.bytes);
        CDsBlock block;
        rttest::g_largestAllocation = 0;
        EXPECT_EQ(block.SerializeInfoFromArchive(received.Get()), 0) << c.name;
        EXPECT_EQ(block.GetItemCount(), 0u) << c.name;
        EXPECT_LT(rttest::g_largestAllocation.load(), kFarBelowTheDeclared) << c.name;
    }
}

TEST(DsBlock, WriteAndReadAnswerTheirCodes) {
    CDsBlock empty;
    unsigned char buffer[16] = {};
    EXPECT_EQ(empty.Write(0, Bytes("ab"), 2), 0u) << "no data";
    EXPECT_EQ(empty.Read(0, buffer, 2), 0u) << "no data";

    CDsBlock block(8);
    struct Case {
        char const* name;
        unsigned offset, length, answer;
    } const cases[] = {
        {"length 0", 0, 0, 0}, {"fits", 2, 4, 4}, {"to the end", 4, 4, 4},
        {"one past", 5, 4, 1}, {"offset past", 9, 1, 1}, {"offset wraps", 0xFFFFFFFFu, 2, 1},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(block.Write(c.offset, Bytes("0123456789abcdef"), c.length), c.answer) << c.name;
        EXPECT_EQ(block.Read(c.offset, buffer, c.length), c.answer) << c.name;
    }
    // The size is a running total, not the extent covered: the two accepted writes, at 2 to 5 and
    // 4 to 7, overlap by two bytes and still count 4 + 4.
    EXPECT_EQ(block.GetSize(), 8u) << "the written lengths add up";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");

    // A failed allocation also loses the earlier data, so the block is empty afterwards until a
    // later Alloc succeeds.
    rttest::g_failNothrowArrays = true;
    int failed = block.Alloc(4);
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.Alloc(4), 0);
    EXPECT_EQ(block.GetCapacity(), 4u);
}

TEST(DsBlock, StatusBits) {
    CDsBlock block;
    block.SendSuccess(true);
    EXPECT_TRUE(block.SendSuccess());
    EXPECT_TRUE(block.CachedDisk()) << "a sent block is cached";
    // The link runs one way: marking a block as sent also marks it cached, but clearing the cached
    // mark leaves the sent mark alone.
    block.CachedDisk(false);
    EXPECT_TRUE(block.SendSuccess());
    EXPECT_FALSE(block.CachedDisk());
    block.SendSuccess(false);
    EXPECT_FALSE(block.SendSuccess());
    block.CachedDisk(true);
    block.ResetStatus();
    EXPECT_FALSE(block.CachedDisk());
    EXPECT_TRUE(block.ReceivedSuccess(true));
}
