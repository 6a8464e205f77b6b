// Bound member-function calls as events (Function::MemFunctorN, made by Bind::bind), and the
// argument wrappers that give a functor its own copy of a message block or a reference on its target.
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtEvent.h"
#include "RtMessageBlock.h"

// The functor owns a duplicate of the chain, so the caller may free its own block at once.
class CRtBindMessageBlockWrapper {
public:
    explicit CRtBindMessageBlockWrapper(CRtMessageBlock* aBlock)
        : m_pBlock(aBlock ? aBlock->DuplicateChained() : nullptr) {}
    CRtBindMessageBlockWrapper(CRtBindMessageBlockWrapper const& aOther)
        : CRtBindMessageBlockWrapper(aOther.m_pBlock) {}
    CRtBindMessageBlockWrapper(CRtBindMessageBlockWrapper&& aOther) noexcept : m_pBlock(aOther.m_pBlock) {
        aOther.m_pBlock = nullptr;
    }
    CRtBindMessageBlockWrapper& operator=(CRtBindMessageBlockWrapper const&) = delete;
    ~CRtBindMessageBlockWrapper() {
        if (m_pBlock) m_pBlock->DestroyChained();
    }

    CRtMessageBlock* Get() const { return m_pBlock; }
    // The bound member receives the functor's block, still owned by the functor.
    operator CRtMessageBlock*() const { return m_pBlock; }
    operator CRtMessageBlock&() const { return *m_pBlock; }

private:
    CRtMessageBlock* m_pBlock;
};

// Holds a reference on a reference-counted target from binding until the functor is destroyed.
template <class T>
class CRtBindAutoPtrWrapper {
public:
    explicit CRtBindAutoPtrWrapper(T* aPtr) : m_Ptr(aPtr) {}
    T* Get() const { return m_Ptr.Get(); }

private:
    CRtAutoPtr<T> m_Ptr;
};

namespace Function {

class Functor : public IRtEvent {
public:
    // A bound call always yields 0; callers needing the member's result pass an out argument.
    int OnEventFire() override { return 0; }
    void OnDestorySelf() override { delete this; }

protected:
    ~Functor() override = default;
};

// Runs aFunctor on aQueue's thread, posted (aPost) or waited for, and gives the queue's result;
// without a queue the functor is destroyed and 10015 returned.
inline int RunOnQueue(IRtEventQueue* aQueue, Functor* aFunctor, int aPost) {
    RT_ASSERTE_RETURN(aFunctor, RT_ERROR_OUT_OF_MEMORY);
    if (!aQueue) {
        RT_ASSERTE(aQueue);
        aFunctor->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    if (aPost) return aQueue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return aQueue->SendEvent(aFunctor);
}

namespace Detail {

template <class T>
T* RawObject(T* aObject) {
    return aObject;
}

template <class T>
T* RawObject(CRtBindAutoPtrWrapper<T> const& aObject) {
    return aObject.Get();
}

}  // namespace Detail

// ObjT is the target (a raw pointer or a CRtBindAutoPtrWrapper), MemFn the member-function pointer,
// Args the stored argument types in call order.
template <class ObjT, class MemFn, class... Args>
class MemFunctor : public Functor {
public:
    MemFunctor(ObjT const& aObject, MemFn aMemFn, Args... aArgs)
        : m_Object(aObject), m_MemFn(aMemFn), m_Args(std::move(aArgs)...) {}

    int OnEventFire() override {
        Call(std::index_sequence_for<Args...>());
        return 0;
    }

private:
    template <size_t... I>
    void Call(std::index_sequence<I...>) {
        auto* pObject = Detail::RawObject(m_Object);
        (pObject->*m_MemFn)(std::get<I>(m_Args)...);
    }

    ObjT m_Object;
    MemFn m_MemFn;
    std::tuple<Args...> m_Args;
};

template <class O, class M>
using MemFunctor0 = MemFunctor<O, M>;
template <class O, class M, class A1>
using MemFunctor1 = MemFunctor<O, M, A1>;
template <class O, class M, class A1, class A2>
using MemFunctor2 = MemFunctor<O, M, A1, A2>;
template <class O, class M, class A1, class A2, class A3>
using MemFunctor3 = MemFunctor<O, M, A1, A2, A3>;
template <class O, class M, class A1, class A2, class A3, class A4>
using MemFunctor4 = MemFunctor<O, M, A1, A2, A3, A4>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5>
using MemFunctor5 = MemFunctor<O, M, A1, A2, A3, A4, A5>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6>
using MemFunctor6 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using MemFunctor7 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6, A7>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
using MemFunctor8 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6, A7, A8>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8,
          class A9>
using MemFunctor9 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6, A7, A8, A9>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8,
          class A9, class A10>
using MemFunctor10 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10>;
template <class O, class M, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8,
          class A9, class A10, class A11>
using MemFunctor11 = MemFunctor<O, M, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11>;

}  // namespace Function

namespace Bind {

namespace Detail {

template <class T>
struct IsBindWrapper : std::false_type {};
template <>
struct IsBindWrapper<CRtBindMessageBlockWrapper> : std::true_type {};
template <class T>
struct IsBindWrapper<CRtBindAutoPtrWrapper<T>> : std::true_type {};
template <class T>
struct IsBindWrapper<std::reference_wrapper<T>> : std::true_type {};

// How an argument is kept: a wrapper as itself; for a non-const reference parameter (an out
// argument) a reference to the caller's variable; otherwise a copy of the parameter's value type,
// so strings are copied and scalars and plain pointers kept as they are.
template <class Param, class Arg, class = void>
struct Stored {
    using Type = std::decay_t<Param>;
};
template <class Param, class Arg>
struct Stored<Param, Arg, std::enable_if_t<IsBindWrapper<std::decay_t<Arg>>::value>> {
    using Type = std::decay_t<Arg>;
};
template <class Param, class Arg>
struct Stored<
    Param, Arg,
    std::enable_if_t<!IsBindWrapper<std::decay_t<Arg>>::value && std::is_lvalue_reference_v<Param> &&
                     !std::is_const_v<std::remove_reference_t<Param>>>> {
    using Type = std::reference_wrapper<std::remove_reference_t<Param>>;
};

template <class Param, class Arg>
using StoredT = typename Stored<Param, Arg>::Type;

// Implicit conversion only: a stored type is never reached by a cast.
template <class S, class A>
S Store(A&& aArg) {
    return std::forward<A>(aArg);
}

template <class ObjT, class MemFn, class... Params, class... As>
Function::Functor* Make(ObjT const& aObject, MemFn aMemFn, As&&... aArgs) {
    static_assert(sizeof...(Params) == sizeof...(As), "Bind::bind: argument count differs from the member's");
    return new Function::MemFunctor<ObjT, MemFn, StoredT<Params, As>...>(
        aObject, aMemFn, Store<StoredT<Params, As>>(std::forward<As>(aArgs))...);
}

}  // namespace Detail

// The object is a raw pointer or a CRtBindAutoPtrWrapper of the target class.
template <class ObjT, class C, class R, class... Params, class... As>
Function::Functor* bind(ObjT const& aObject, R (C::*aMemFn)(Params...), As&&... aArgs) {
    return Detail::Make<ObjT, R (C::*)(Params...), Params...>(aObject, aMemFn, std::forward<As>(aArgs)...);
}

template <class ObjT, class C, class R, class... Params, class... As>
Function::Functor* bind(ObjT const& aObject, R (C::*aMemFn)(Params...) const, As&&... aArgs) {
    return Detail::Make<ObjT, R (C::*)(Params...) const, Params...>(aObject, aMemFn,
                                                                    std::forward<As>(aArgs)...);
}

}  // namespace Bind
