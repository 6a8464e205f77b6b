// CRtMemoryPoolT: a pool of reusable objects for one thread, counting what is out and reporting
// it as a leak when the pool goes.
#pragma once

#include <new>
#include <vector>

#include "RtLog.h"

// T is default-constructible and has Recycle(), which drops what the object holds when it comes
// back. No lock: the pool belongs to one thread.
template <class T>
class CRtMemoryPoolT {
public:
    explicit CRtMemoryPoolT(char const* aDescription) : m_pDescription(aDescription) {}
    ~CRtMemoryPoolT() {
        RT_INFO_TRACE("~CRtMemoryPoolT, size=" << static_cast<unsigned>(m_Free.size())
                                               << " desc=" << m_pDescription << " leak=" << m_nOutstanding
                                               << " this=" << static_cast<void const*>(this));
        for (T* object : m_Free) delete object;
    }
    CRtMemoryPoolT(CRtMemoryPoolT const&) = delete;
    CRtMemoryPoolT& operator=(CRtMemoryPoolT const&) = delete;

    // The last free object, or a new one; null when none can be made.
    T* Alloc() {
        T* object = nullptr;
        if (!m_Free.empty()) {
            object = m_Free.back();
            m_Free.pop_back();
        } else {
            object = new (std::nothrow) T();
            if (!object) return nullptr;
        }
        ++m_nOutstanding;
        return object;
    }

    // Kept for reuse until the pool goes.
    void Free(T* aObject) {
        if (!aObject) return;
        aObject->Recycle();
        --m_nOutstanding;
        m_Free.push_back(aObject);
    }

    // Makes aCount free objects, with room for them reserved at once.
    void Preallocate(unsigned aCount) {
        size_t capacity = 16;
        while (capacity < m_Free.size() + aCount) capacity *= 2;
        m_Free.reserve(capacity);
        for (unsigned i = 0; i < aCount; ++i) {
            T* object = new (std::nothrow) T();
            if (!object) return;
            m_Free.push_back(object);
        }
    }

    // Frees free objects beyond aMaxFree.
    void Trim(unsigned aMaxFree) {
        while (m_Free.size() > aMaxFree) {
            delete m_Free.back();
            m_Free.pop_back();
        }
    }

    unsigned GetFreeCount() const { return static_cast<unsigned>(m_Free.size()); }
    // Objects taken and not returned.
    int GetOutstanding() const { return m_nOutstanding; }
    char const* GetDescription() const { return m_pDescription; }

private:
    char const* m_pDescription;
    std::vector<T*> m_Free;
    int m_nOutstanding = 0;
};
