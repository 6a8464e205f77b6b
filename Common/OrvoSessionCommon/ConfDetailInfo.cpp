/*
 * Converts a conference description to and from its wire form. GetLength, Encode and Decode must
 * agree on the same fields in the same order, with the resource count directly before the
 * resources.
 */
#include "ConfDetailInfo.h"

#include "OrvoPduStream.h"

void CConfDetailInfo::InitMember() {
    flag = 0;
    attendee = 0;
    start = 0;
    duration = 0;
    type = 0;
    siteId = 0;
    resources.clear();
}

int CConfDetailInfo::GetLength() const {
    // The fixed numbers take 26 bytes, count included, and each of the eight strings adds a 2-byte
    // length; an empty description without resources is thus 42 bytes long.
    int length = COrvoPduWriter::StringLength(ID) + COrvoPduWriter::StringLength(cluster) +
                 COrvoPduWriter::StringLength(name) + COrvoPduWriter::StringLength(pass) + 4 + 2 + 4 + 4 + 4 +
                 COrvoPduWriter::StringLength(license) + COrvoPduWriter::StringLength(area) +
                 COrvoPduWriter::StringLength(extend) + COrvoPduWriter::StringLength(mainID) + 4 + 4;
    for (COrvoResource const& resource : resources) length += resource.GetLength();
    return length;
}

int CConfDetailInfo::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << ID << cluster << name << pass << flag << attendee << start << duration << type << license
           << area << extend << mainID << siteId << static_cast<unsigned>(resources.size());
    for (COrvoResource const& resource : resources) writer << resource;
    return writer.GetResult();
}

int CConfDetailInfo::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    unsigned count = 0;
    reader >> ID >> cluster >> name >> pass >> flag >> attendee >> start >> duration >> type >> license >>
        area >> extend >> mainID >> siteId >> count;
    // Cleared before the count is checked, so a refusal leaves no old resources, though other
    // fields may already be replaced.
    resources.clear();
    if (!reader.CountFits(count, COrvoResource::MIN_WIRE_LENGTH)) return RT_ERROR_FAILURE;
    resources.resize(count);
    for (COrvoResource& resource : resources) reader >> resource;
    return reader.GetResult();
}
