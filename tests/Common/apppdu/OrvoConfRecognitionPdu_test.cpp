/*
 * Checks the data buffer of two recognition requests, one when decoding and one when encoding. A
 * decoded request must keep its data after the source block is gone, and a second decode into the
 * same object must replace it. A size without a buffer must make Encode fail.
 */
#include "OrvoConfRecognitionPdu.h"

#include <gtest/gtest.h>

#include <string>

#include "AvcConfPduCases.h"

namespace {

using namespace apppdu;

TEST(OrvoConfRecognitionPdu, DecodedDataIsOwnedAndReplacedOnTheNextDecode) {
    CIDOCRRqst request;
    // The second text is shorter on purpose: 3 bytes after 5 would show a stale size or a leftover
    // tail.
    for (std::string const data : {"first", "2nd"}) {
        std::unique_ptr<COwnedBlock> block(new COwnedBlock(CWireBytes()
                                                               .Str("")
                                                               .U32(0)
                                                               .U32(0)
                                                               .U32(0)
                                                               .U32(0)
                                                               .U32(0)
                                                               .U32(static_cast<uint32_t>(data.size()))
                                                               .U32(0)
                                                               .Raw(data)));
        ASSERT_EQ(request.Decode(block->Get()), RT_OK);
        // Frees the source before the data is read.
        block.reset();
        ASSERT_EQ(request.GetDataSize(), data.size());
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(request.GetData()), request.GetDataSize()), data);
    }
}

TEST(OrvoConfRecognitionPdu, DataSizeWithoutItsBufferFailsToEncode) {
    CIDFaceRqst request("a", 1, "b", "c", 2, 3, 4, 5, nullptr, 4, 6);
    CRtMessageBlock block(static_cast<unsigned>(request.GetLength()));
    EXPECT_EQ(request.Encode(block), RT_ERROR_FAILURE);
}

}  // namespace
