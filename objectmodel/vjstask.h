#pragma once
// Engine tasks: a member call bound to its target and copies of its
// arguments, run later on an engine thread.
//
//   vbase::qz_comptr<IJSApiCefTask> task;
//   JSApiCef::createTask(task, &IJSApiCefFrame::LoadURL, frame, url);
//   service->PostTask(JSApiCef::TID_UI, task);
//
// An interface target is held by a counted reference for the task's whole
// life; a target that is no COM object at all (a plain application object)
// is held by a plain pointer.

#include "hostapi/cef_service.h"
#include "hostapi/iids.h"
#include "base/vcomobject.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace JSApiCef {

namespace detail {

template <class T>
struct IsComPtr : std::false_type {};
template <class T, int Tag>
struct IsComPtr<vbase::qz_comptr<T, Tag>> : std::true_type {};

template <class T, class = void>
struct HasOwnAddRef : std::false_type {};
template <class T>
struct HasOwnAddRef<T, std::void_t<decltype(std::declval<T *>()->AddRef()),
                                   decltype(std::declval<T *>()->Release())>> : std::true_type {};

// How a target given to createTask is kept.
template <class Tgt, class = void>
struct TargetHolder;

template <class T, int Tag>
struct TargetHolder<vbase::qz_comptr<T, Tag>> {
    using type = vbase::qz_comptr<T, Tag>;
};

template <class T>
struct TargetHolder<T *> {
    static_assert(!std::is_base_of<IUnknown, T>::value || HasOwnAddRef<T>::value,
                  "a counted target needs one AddRef/Release: pass the complete object "
                  "(its VComObject) or one of its interfaces");
    using type = std::conditional_t<std::is_base_of<IUnknown, T>::value, vbase::qz_comptr<T>, T *>;
};

template <class T>
T *rawTarget(const vbase::qz_comptr<T> &p) { return p.get(); }
template <class T, int Tag>
T *rawTarget(const vbase::qz_comptr<T, Tag> &p) { return p.get(); }
template <class T>
T *rawTarget(T *p) { return p; }

// An argument is copied as the member's parameter type, except that a
// counted pointer stays counted until the task goes.
template <class Param, class Arg>
using StoredArg = std::conditional_t<IsComPtr<std::decay_t<Arg>>::value, std::decay_t<Arg>,
                                     std::decay_t<Param>>;

template <class M>
struct MemberTraits;
template <class R, class C, class... P>
struct MemberTraits<R (C::*)(P...)> {
    using Class = C;
    using Params = std::tuple<P...>;
};
template <class R, class C, class... P>
struct MemberTraits<R (C::*)(P...) const> {
    using Class = C;
    using Params = std::tuple<P...>;
};

template <class Params, class ArgTuple>
struct StoredArgs;
template <class... P, class... A>
struct StoredArgs<std::tuple<P...>, std::tuple<A...>> {
    static_assert(sizeof...(P) == sizeof...(A), "argument count differs from the member's");
    using type = std::tuple<StoredArg<P, A>...>;
};

} // namespace detail

// A member call bound to a target holder and argument copies.
template <class M, class Holder, class Args>
struct BoundCall {
    M member;
    Holder target;
    Args args;

    void operator()()
    {
        auto *t = detail::rawTarget(target);
        if (!t)
            return;
        std::apply([&](auto &...a) { (void)(t->*member)(a...); }, args);
    }
};

// IJSApiCefTask over a bound call. Counting belongs to the
// VJCQZ_RefCountWarp around it; its own AddRef/Release refuse.
template <class F>
class VJSTaskImp : public IJSApiCefTask {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefTask>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefTask>>;

    explicit VJSTaskImp(F call) : m_call(std::move(call)) {}
    virtual ~VJSTaskImp() = default;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return vbase::queryInterfaceByList<InterfaceList>(this, iid, out);
    }
    uint32_t AddRef() override { return uint32_t(E_INVALIDARG); }
    uint32_t Release() override { return uint32_t(E_INVALIDARG); }

    HRESULT Execute() override
    {
        m_call();
        return S_OK;
    }

private:
    F m_call;
};

// Makes a task whose only reference ends up in out.
template <class M, class Tgt, class... Args>
void createTask(vbase::qz_comptr<IJSApiCefTask> &out, M member, Tgt target, Args... args)
{
    static_assert(std::is_member_function_pointer<M>::value, "member must be a member function");
    using Holder = typename detail::TargetHolder<std::decay_t<Tgt>>::type;
    using Stored = typename detail::StoredArgs<typename detail::MemberTraits<M>::Params,
                                               std::tuple<Args...>>::type;
    using Call = BoundCall<M, Holder, Stored>;
    // The target moves in: a counted one is not counted up and down again
    // on every post.
    auto *task = new vbase::VJCQZ_RefCountWarp<VJSTaskImp<Call>>(
        Call{member, Holder(std::move(target)), Stored(std::move(args)...)});
    out.attach(task);
}

} // namespace JSApiCef
