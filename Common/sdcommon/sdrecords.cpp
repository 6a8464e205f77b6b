/*
 * Defines the byte layout of the file and owner records through paired stream operators, which
 * Encode and Decode apply to a message block. The write and read operators of a record must keep
 * the same field order, and GetLength must agree with it.
 */
#include "sdrecords.h"

namespace {

template <class RecordT>
int EncodeRecord(RecordT const& aRecord, CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream << aRecord;
    // One check at the end covers all fields, as the stream remembers an earlier failure.
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

template <class RecordT>
int DecodeRecord(RecordT& aRecord, CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> aRecord;
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

}  // namespace

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, tagFileInfo const& aInfo) {
    // The fixed fields take 4 + 16 + 2 + 4 + 4 + 4 = 34 bytes, so a name of 5 characters gives 39.
    aStream << aInfo.fileHandle << aInfo.fileID << aInfo.fileName;
    return aStream << aInfo.flag << aInfo.blockBeg << aInfo.num;
}

CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, tagFileInfo& aInfo) {
    // Read into a local first, so a block that ends midway cannot leave aInfo half overwritten.
    tagFileInfo read;
    aStream >> read.fileHandle >> read.fileID >> read.fileName >> read.flag >> read.blockBeg >> read.num;
    if (RT_SUCCEEDED(aStream.GetResultRead())) aInfo = read;
    return aStream;
}

int tagFileInfo::Encode(CRtMessageBlock& aBlock) const {
    return EncodeRecord(*this, aBlock);
}

int tagFileInfo::Decode(CRtMessageBlock& aBlock) {
    return DecodeRecord(*this, aBlock);
}

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, SDDataAddressItem const& aItem) {
    aStream << aItem.nodeID << aItem.authorized << aItem.address.port << aItem.address.ip;
    // Sent as one byte whatever the enum's size, matching the final 1 in GetLength.
    return aStream << static_cast<unsigned char>(aItem.address.protocol);
}

CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, SDDataAddressItem& aItem) {
    SDDataAddressItem read;
    unsigned char protocol = 0;
    aStream >> read.nodeID >> read.authorized >> read.address.port >> read.address.ip >> protocol;
    if (RT_FAILED(aStream.GetResultRead())) return aStream;
    read.address.protocol = static_cast<Net_Protocol_Type>(protocol);
    aItem = read;
    return aStream;
}

int SDDataAddressItem::Encode(CRtMessageBlock& aBlock) const {
    return EncodeRecord(*this, aBlock);
}

int SDDataAddressItem::Decode(CRtMessageBlock& aBlock) {
    return DecodeRecord(*this, aBlock);
}
