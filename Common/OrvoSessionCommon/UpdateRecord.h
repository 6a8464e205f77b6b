// CUpdateType and CUpdateRecordT: the change records that wrap one record with an action,
// written as the record followed by one action byte.
#pragma once

#include "OrvoPduStream.h"

enum CUpdateType {
    UPDATE_TYPE_ADD = 0,
    UPDATE_TYPE_DELETE = 1,
    UPDATE_TYPE_MODIFY = 2,
    // A change record that was never given an action; receivers ignore it.
    UPDATE_TYPE_NONE = 100,
};

template <class RecordType>
class CUpdateRecordT {
public:
    CUpdateRecordT() : m_nUpdateType(UPDATE_TYPE_NONE) {}
    CUpdateRecordT(RecordType const& aRecord, int aUpdateType)
        : m_record(aRecord), m_nUpdateType(aUpdateType) {}

    RecordType const& GetRecord() const { return m_record; }
    RecordType& GetRecord() { return m_record; }
    void SetRecord(RecordType const& aRecord) { m_record = aRecord; }
    int GetUpdateType() const { return m_nUpdateType; }
    void SetUpdateType(int aUpdateType) { m_nUpdateType = aUpdateType; }

    int GetLength() const { return m_record.GetLength() + 1; }

    int Encode(CRtMessageBlock& aBlock) const {
        COrvoPduWriter writer(aBlock);
        writer << m_record << static_cast<unsigned char>(m_nUpdateType);
        return writer.GetResult();
    }

    int Decode(CRtMessageBlock& aBlock) {
        COrvoPduReader reader(aBlock);
        unsigned char updateType = 0;
        reader >> m_record >> updateType;
        if (reader.IsGood()) m_nUpdateType = updateType;
        return reader.GetResult();
    }

private:
    RecordType m_record;
    int m_nUpdateType;
};
