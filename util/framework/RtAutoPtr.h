// CRtAutoPtr: a smart pointer holding one reference on a reference-counted object.
#pragma once

template <class T>
class CRtAutoPtr {
public:
    CRtAutoPtr(T* aPtr = nullptr) : m_pRawPtr(aPtr) {
        if (m_pRawPtr) m_pRawPtr->AddReference();
    }
    CRtAutoPtr(CRtAutoPtr const& aOther) : CRtAutoPtr(aOther.m_pRawPtr) {}
    ~CRtAutoPtr() {
        if (m_pRawPtr) m_pRawPtr->ReleaseReference();
    }

    CRtAutoPtr& operator=(CRtAutoPtr const& aOther) { return *this = aOther.m_pRawPtr; }

    // The new object gains its reference before the old one is released: the old one may own it.
    CRtAutoPtr& operator=(T* aPtr) {
        if (m_pRawPtr == aPtr) return *this;
        if (aPtr) aPtr->AddReference();
        T* pOld = m_pRawPtr;
        m_pRawPtr = aPtr;
        if (pOld) pOld->ReleaseReference();
        return *this;
    }

    // For out-parameters: the callee stores an object on which it has already added the reference.
    T** ParaOut() {
        *this = nullptr;
        return &m_pRawPtr;
    }

    T* Get() const { return m_pRawPtr; }
    T* operator->() const { return m_pRawPtr; }
    T& operator*() const { return *m_pRawPtr; }
    explicit operator bool() const { return m_pRawPtr != nullptr; }

    bool operator==(T* aPtr) const { return m_pRawPtr == aPtr; }
    bool operator!=(T* aPtr) const { return m_pRawPtr != aPtr; }
    bool operator==(CRtAutoPtr const& aOther) const { return m_pRawPtr == aOther.m_pRawPtr; }
    bool operator!=(CRtAutoPtr const& aOther) const { return m_pRawPtr != aOther.m_pRawPtr; }

private:
    T* m_pRawPtr;
};
