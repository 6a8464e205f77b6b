// CPduBase and CPduBaseEx: the single-thread reference-counted roots of every typed protocol unit.
#pragma once

#include "RtByteStream.h"
#include "RtDebug.h"
#include "RtDefines.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"

// Built with a count of 0; a holder adds the first reference and its last release deletes the unit.
class CPduBase : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    CPduBase() = default;
    ~CPduBase() override = default;

    // Both return 0 or RT_ERROR_FAILURE.
    virtual int Encode(CRtMessageBlock& aMb) const = 0;
    virtual int Decode(CRtMessageBlock& aMb) = 0;
    virtual int GetLength() const = 0;
};

// Adds the leading type field, written little-endian in sizeof(TypeT) bytes.
template <class TypeT>
class CPduBaseEx : public CPduBase {
public:
    explicit CPduBaseEx(TypeT aType = TypeT()) : m_Type(aType) {}

    int Encode(CRtMessageBlock& aMb) const override {
        CRtByteStreamIntel os(aMb);
        os << m_Type;
        return os.IsGood() ? RT_OK : RT_ERROR_FAILURE;
    }

    int Decode(CRtMessageBlock& aMb) override {
        CRtByteStreamIntel is(aMb);
        is >> m_Type;
        return is.IsGood() ? RT_OK : RT_ERROR_FAILURE;
    }

    int GetLength() const override { return static_cast<int>(sizeof(TypeT)); }

    // Reads the type without consuming it; aType is set only when the block held it whole.
    static int PeekType(CRtMessageBlock const& aMb, TypeT& aType) {
        TypeT type;
        int rv = aMb.Peek(&type, sizeof(type));
        if (RT_FAILED(rv)) return rv;
        CRtHostConvertorIntelFirst::Swap(&type, sizeof(type));
        aType = type;
        return RT_OK;
    }

    TypeT GetType() const { return m_Type; }

protected:
    TypeT m_Type;
};

// The decoding factories' common tail: a decoded unit is handed out holding one reference, one that
// fails to decode is deleted. aOnFailed runs before that delete, for a family's own log line.
template <class RootT, class CreateT, class OnFailedT>
int CreateAndDecodePdu(CreateT aCreate, CRtMessageBlock& aMb, RootT*& aPdu, OnFailedT aOnFailed) {
    RootT* pdu = aCreate();
    RT_ASSERTE_RETURN(pdu, RT_ERROR_OUT_OF_MEMORY);
    int rv = pdu->Decode(aMb);
    if (RT_FAILED(rv)) {
        aOnFailed();
        delete pdu;
        return rv;
    }
    pdu->AddReference();
    aPdu = pdu;
    return RT_OK;
}

template <class RootT, class CreateT>
int CreateAndDecodePdu(CreateT aCreate, CRtMessageBlock& aMb, RootT*& aPdu) {
    return CreateAndDecodePdu(aCreate, aMb, aPdu, [] {});
}
