/*
 * Implements the fake request, post data, value and dictionary objects as in-memory stores that
 * hand back what was set on them. Each object guards its contents with its own mutex, and its
 * interface methods log the call before taking that mutex, so the log's lock and the contents'
 * lock are not held together. Values and dictionary entries share one content record, and work
 * across two objects runs on copies taken from one object at a time. Callers get objects from the
 * factory functions near the end as interface pointers, while tests read call logs, reference
 * counts and the live total through the last three functions.
 */
#include "hostsim/engine_objects.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <vector>

namespace hostsim {
namespace engine {

namespace {
// Raised and lowered by the constructor and destructor of the Fake base, so it covers fakes of
// other interfaces too. Objects built on RefCounted are not in it.
std::atomic<int64_t> g_live{0};
// Starts at 1, so the first request gets identifier 1 and 0 is not handed to it. The counter is
// process-wide and is not reset here, so tests should compare identifiers rather than expect fixed
// ones.
std::atomic<uint64_t> g_nextRequestId{1};
} // namespace

// Relaxed order is enough because the counter is only a total: no other data is published through
// it.
void objectCreated() { g_live.fetch_add(1, std::memory_order_relaxed); }
void objectDestroyed() { g_live.fetch_sub(1, std::memory_order_relaxed); }
int64_t liveObjects() { return g_live.load(); }

// ---------------------------------------------------------------------------
class FakePostDataElement final : public Fake<IJSApiCefPostDataElement> {
public:
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    void SetToEmpty() override
    {
        record("SetToEmpty");
        std::lock_guard<std::mutex> l(m);
        type = JSApiCef::PDE_TYPE_EMPTY;
        // Both payload fields are reset along with the type, so an element holds a file name or
        // bytes but not both. The other two setters keep the same rule.
        file.clear();
        bytes.clear();
    }
    void SetToFile(const QString &fileName) override
    {
        record("SetToFile", fileName);
        std::lock_guard<std::mutex> l(m);
        type = JSApiCef::PDE_TYPE_FILE;
        file = fileName;
        bytes.clear();
    }
    void SetToBytes(size_t size, const void *data) override
    {
        record("SetToBytes", QString::number(size));
        std::lock_guard<std::mutex> l(m);
        type = JSApiCef::PDE_TYPE_BYTES;
        file.clear();
        // The bytes are copied, so the caller's buffer may go away after the call. Null data still
        // leaves the type at PDE_TYPE_BYTES, with a byte count of 0.
        bytes = data ? QByteArray(static_cast<const char *>(data), int(size)) : QByteArray();
    }
    int32_t GetType() override { record("GetType"); std::lock_guard<std::mutex> l(m); return type; }
    QString GetFile() override { record("GetFile"); std::lock_guard<std::mutex> l(m); return file; }
    size_t GetBytesCount() override { record("GetBytesCount"); std::lock_guard<std::mutex> l(m); return size_t(bytes.size()); }
    size_t GetBytes(size_t size, void *out) override
    {
        record("GetBytes");
        std::lock_guard<std::mutex> l(m);
        // Copying starts at the first byte on each call; there is no read position. With 10 bytes
        // stored, a size of 4 copies the first 4 and returns 4, and a size of 20 copies and
        // returns 10. A null buffer returns 0.
        const size_t n = std::min(size, size_t(bytes.size()));
        if (out && n)
            std::memcpy(out, bytes.constData(), n);
        return out ? n : 0;
    }

private:
    std::mutex m;
    int32_t type = JSApiCef::PDE_TYPE_EMPTY;
    QString file;
    QByteArray bytes;
};

// ---------------------------------------------------------------------------
class FakePostData final : public Fake<IJSApiCefPostData> {
public:
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    bool HasExcludedElements() override { record("HasExcludedElements"); return false; }
    size_t GetElementCount() override { record("GetElementCount"); std::lock_guard<std::mutex> l(m); return elements.size(); }
    void GetElements(size_t *count, IJSApiCefPostDataElement **out) override
    {
        record("GetElements");
        if (!count)
            return;
        std::lock_guard<std::mutex> l(m);
        // The count is the array's capacity on entry and the number filled on return: with three
        // elements and a capacity of 2, two are written and the count stays 2. A null array sets
        // the count to 0 instead of reporting the size, so callers size the array with
        // GetElementCount.
        const size_t n = out ? std::min(*count, elements.size()) : 0;
        for (size_t i = 0; i < n; ++i) {
            out[i] = elements[i].get();
            // The reference is taken while the lock is held, so a RemoveElement on another thread
            // cannot drop the element between reading the pointer and counting it. The caller must
            // release each pointer it receives.
            out[i]->AddRef();
        }
        *count = n;
    }
    bool RemoveElement(IJSApiCefPostDataElement *element) override
    {
        record("RemoveElement");
        std::lock_guard<std::mutex> l(m);
        // Matches by pointer, not by content, and stops at the first hit. An element added twice
        // therefore stays in the list once after one removal.
        auto it = std::find_if(elements.begin(), elements.end(),
                               [&](const auto &e) { return e.get() == element; });
        if (it == elements.end())
            return false;
        elements.erase(it);
        return true;
    }
    bool AddElement(IJSApiCefPostDataElement *element) override
    {
        record("AddElement");
        // Refusing null here is what lets GetElements call AddRef on its entries without a check.
        if (!element)
            return false;
        std::lock_guard<std::mutex> l(m);
        elements.emplace_back(element);
        return true;
    }
    void RemoveElements() override { record("RemoveElements"); std::lock_guard<std::mutex> l(m); elements.clear(); }

private:
    std::mutex m;
    std::vector<qz_stdptr<IJSApiCefPostDataElement>> elements;
};

// ---------------------------------------------------------------------------
class FakeRequest final : public FakeWithHeaders<IJSApiCefRequest> {
public:
    // Sets only the resource type; the transition type keeps its default of 1 until setTypes
    // changes it. The lock used throughout this class is the one inherited from FakeWithHeaders,
    // which also guards the header map.
    explicit FakeRequest(int32_t type = 0) : resourceType(type) {}
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    QString GetURL() override { record("GetURL"); std::lock_guard<std::mutex> l(m); return url; }
    void SetURL(const QString &value) override { record("SetURL", value); std::lock_guard<std::mutex> l(m); url = value; }
    QString GetMethod() override { record("GetMethod"); std::lock_guard<std::mutex> l(m); return method; }
    void SetMethod(const QString &value) override { record("SetMethod", value); std::lock_guard<std::mutex> l(m); method = value; }
    void SetReferrer(const QString &value, int32_t policy) override
    {
        record("SetReferrer", value);
        std::lock_guard<std::mutex> l(m);
        referrer = value;
        referrerPolicy = policy;
    }
    QString GetReferrerURL() override { record("GetReferrerURL"); std::lock_guard<std::mutex> l(m); return referrer; }
    int32_t GetReferrerPolicy() override { record("GetReferrerPolicy"); std::lock_guard<std::mutex> l(m); return referrerPolicy; }
    HRESULT GetPostData(IJSApiCefPostData **out) override
    {
        record("GetPostData");
        std::lock_guard<std::mutex> l(m);
        // Hands out the stored object itself with an added reference, so changes made through it
        // show up in this request. Without post data the result is S_FALSE and a null pointer.
        return handOut(postData.get(), out);
    }
    void SetPostData(IJSApiCefPostData *value) override { record("SetPostData"); std::lock_guard<std::mutex> l(m); postData = value; }
    void Set(const QString &u, const QString &meth, IJSApiCefPostData *data, const JSApiHeaderMap &map) override
    {
        record("Set", u);
        std::lock_guard<std::mutex> l(m);
        // All four parts change under one lock, so a single getter cannot run halfway through the
        // update. Null data clears the post data; flags, referrer, first party and the two types
        // keep their earlier values.
        url = u;
        method = meth;
        postData = data;
        headers = map;
    }
    int32_t GetFlags() override { record("GetFlags"); std::lock_guard<std::mutex> l(m); return flags; }
    void SetFlags(int32_t value) override { record("SetFlags", QString::number(value)); std::lock_guard<std::mutex> l(m); flags = value; }
    QString GetFirstPartyForCookies() override { record("GetFirstPartyForCookies"); std::lock_guard<std::mutex> l(m); return firstParty; }
    void SetFirstPartyForCookies(const QString &value) override
    {
        record("SetFirstPartyForCookies", value);
        std::lock_guard<std::mutex> l(m);
        firstParty = value;
    }
    int32_t GetResourceType() override { record("GetResourceType"); std::lock_guard<std::mutex> l(m); return resourceType; }
    int32_t GetTransitionType() override { record("GetTransitionType"); std::lock_guard<std::mutex> l(m); return transitionType; }
    // Not part of the interface and not recorded, so a test reading the call log does not see it.
    // Both types change under one lock.
    void setTypes(int32_t transition, int32_t resource)
    {
        std::lock_guard<std::mutex> l(m);
        transitionType = transition;
        resourceType = resource;
    }
    uint64_t GetIdentifier() override { record("GetIdentifier"); return id; }
    int64_t GetResponseTime() override { record("GetResponseTime"); return sentAt; }

private:
    // Fixed at construction, like the time below, which is why their getters read them without the
    // lock.
    const uint64_t id = g_nextRequestId.fetch_add(1);
    // Milliseconds since the epoch when the request object was made. GetResponseTime answers this
    // same number however often it is called.
    const int64_t sentAt = QDateTime::currentMSecsSinceEpoch();
    QString url;
    QString method = QStringLiteral("GET");
    QString referrer;
    int32_t referrerPolicy = 0;
    qz_stdptr<IJSApiCefPostData> postData;
    int32_t flags = 0;
    QString firstParty;
    int32_t transitionType = 1;  // the engine's explicit (typed or host) navigation
    int32_t resourceType = 0;    // main frame
};

// ---------------------------------------------------------------------------
// Contents shared by values and dictionary entries.
struct ValueData {
    // The type tells which field below counts: scalar for bool, int, double and string, dictionary
    // for VTYPE_DICTIONARY, neither for null. Copying this struct is shallow: the copy points at
    // the same dictionary object.
    int32_t type = JSApiCef::VTYPE_NULL;
    QVariant scalar;
    qz_stdptr<IJSApiCefDictionaryValue> dictionary;
};

// Holds one content record that is replaced as a whole, so a type is not left paired with an older
// payload.
class FakeValue final : public Fake<IJSApiCefValue> {
public:
    explicit FakeValue(ValueData d = ValueData()) : data(std::move(d)) {}

    // Copies the contents under the lock so that comparing, copying and storing into a dictionary
    // can go on without it. It is not recorded as a call.
    ValueData snapshot() { std::lock_guard<std::mutex> l(m); return data; }

    bool IsValid() override { record("IsValid"); return true; }
    bool IsOwned() override { record("IsOwned"); return false; }
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    bool IsSame(IJSApiCefValue *that) override { record("IsSame"); return that == this; }
    bool IsEqual(IJSApiCefValue *that) override;
    HRESULT Copy(IJSApiCefValue **out) override
    {
        // The new value is independent for scalars, but a dictionary inside it is the same object
        // as in the source, so edits to that dictionary are seen through both.
        record("Copy");
        if (!out)
            return E_POINTER;
        *out = new FakeValue(snapshot());
        return S_OK;
    }
    int32_t GetType() override { record("GetType"); std::lock_guard<std::mutex> l(m); return data.type; }
    // The scalar getters do not check the type; QVariant converts. After SetInt(7), GetString
    // gives "7" and GetBool gives true, while a null or dictionary value gives false, 0 or an
    // empty string.
    bool GetBool() override { record("GetBool"); std::lock_guard<std::mutex> l(m); return data.scalar.toBool(); }
    int32_t GetInt() override { record("GetInt"); std::lock_guard<std::mutex> l(m); return data.scalar.toInt(); }
    double GetDouble() override { record("GetDouble"); std::lock_guard<std::mutex> l(m); return data.scalar.toDouble(); }
    QString GetString() override { record("GetString"); std::lock_guard<std::mutex> l(m); return data.scalar.toString(); }
    HRESULT GetBinary(IJSApiCefBinaryValue **out) override
    {
        record("GetBinary");
        // The output is cleared even though the call fails, so a caller that looks only at the
        // pointer finds null rather than leftover data. GetList and the dictionary's versions do
        // the same.
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDictionary(IJSApiCefDictionaryValue **out) override
    {
        record("GetDictionary");
        std::lock_guard<std::mutex> l(m);
        return handOut(data.dictionary.get(), out);
    }
    HRESULT GetList(IJSApiCefListValue **out) override
    {
        record("GetList");
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    bool SetNull() override { record("SetNull"); set(JSApiCef::VTYPE_NULL, QVariant()); return true; }
    bool SetBool(bool v) override { record("SetBool"); set(JSApiCef::VTYPE_BOOL, v); return true; }
    bool SetInt(int32_t v) override { record("SetInt"); set(JSApiCef::VTYPE_INT, v); return true; }
    bool SetDouble(double v) override { record("SetDouble"); set(JSApiCef::VTYPE_DOUBLE, v); return true; }
    bool SetString(const QString &v) override { record("SetString"); set(JSApiCef::VTYPE_STRING, v); return true; }
    bool SetBinary(IJSApiCefBinaryValue *) override { record("SetBinary"); return false; }
    bool SetDictionary(IJSApiCefDictionaryValue *v) override
    {
        record("SetDictionary");
        // A refused null leaves the previous contents in place; use SetNull to clear the value.
        if (!v)
            return false;
        std::lock_guard<std::mutex> l(m);
        data = ValueData{JSApiCef::VTYPE_DICTIONARY, QVariant(), qz_stdptr<IJSApiCefDictionaryValue>(v)};
        return true;
    }
    bool SetList(IJSApiCefListValue *) override { record("SetList"); return false; }

private:
    void set(int32_t type, const QVariant &v)
    {
        std::lock_guard<std::mutex> l(m);
        // Replacing the whole record also drops a dictionary held before, so GetDictionary answers
        // S_FALSE after a scalar is set.
        data = ValueData{type, v, nullptr};
    }

    std::mutex m;
    ValueData data;
};

// ---------------------------------------------------------------------------
class FakeDictionaryValue final : public Fake<IJSApiCefDictionaryValue> {
public:
    bool IsValid() override { record("IsValid"); return true; }
    bool IsOwned() override { record("IsOwned"); return false; }
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    bool IsSame(IJSApiCefDictionaryValue *that) override { record("IsSame"); return that == this; }
    bool IsEqual(IJSApiCefDictionaryValue *that) override
    {
        record("IsEqual");
        auto *other = dynamic_cast<FakeDictionaryValue *>(that);
        if (!other)
            return false;
        if (other == this)
            return true;
        // The two maps are copied one after the other, so only one object's lock is held at a
        // time. Comparing a with b on one thread and b with a on another therefore cannot
        // deadlock.
        const auto a = entries(), b = other->entries();
        // QMap keeps its keys sorted, so the order of insertion does not affect this comparison.
        // Once the keys match, the lookup in b below finds an entry for each key of a.
        if (a.keys() != b.keys())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const ValueData &x = it.value(), &y = b.value(it.key());
            // Nested dictionaries are compared by pointer, not by content: two dictionaries that
            // each hold their own empty dictionary under "a" are unequal. FakeValue::IsEqual
            // differs, as it compares the entries of the dictionary it holds.
            if (x.type != y.type || x.scalar != y.scalar || x.dictionary.get() != y.dictionary.get())
                return false;
        }
        return true;
    }
    HRESULT Copy(bool, IJSApiCefDictionaryValue **out) override
    {
        record("Copy");
        if (!out)
            return E_POINTER;
        auto *copy = new FakeDictionaryValue;
        // The flag argument is ignored. Entries are copied but nested dictionaries stay shared
        // with the source. The copy's map is written without its lock because no other thread has
        // the pointer yet.
        copy->map = entries();
        *out = copy;
        return S_OK;
    }
    size_t GetSize() override { record("GetSize"); std::lock_guard<std::mutex> l(m); return size_t(map.size()); }
    bool Clear() override { record("Clear"); std::lock_guard<std::mutex> l(m); map.clear(); return true; }
    bool HasKey(const QString &key) override { record("HasKey", key); std::lock_guard<std::mutex> l(m); return map.contains(key); }
    bool GetKeys(QStringList &keys) override { record("GetKeys"); std::lock_guard<std::mutex> l(m); keys = map.keys(); return true; }
    bool Remove(const QString &key) override { record("Remove", key); std::lock_guard<std::mutex> l(m); return map.remove(key) > 0; }
    int32_t GetType(const QString &key) override
    {
        record("GetType", key);
        std::lock_guard<std::mutex> l(m);
        // The key is checked first because looking up an absent key yields a default record, whose
        // type is VTYPE_NULL. This way an absent key answers VTYPE_INVALID and a stored null
        // answers VTYPE_NULL.
        return map.contains(key) ? map.value(key).type : int32_t(JSApiCef::VTYPE_INVALID);
    }
    HRESULT GetValue(const QString &key, IJSApiCefValue **out) override
    {
        record("GetValue", key);
        if (!out)
            return E_POINTER;
        std::lock_guard<std::mutex> l(m);
        // The caller gets a new value filled from the entry, so setting something on it leaves
        // this dictionary unchanged until SetValue stores it back. An absent key is S_FALSE with
        // null, not a failure code.
        if (!map.contains(key)) {
            *out = nullptr;
            return S_FALSE;
        }
        *out = new FakeValue(map.value(key));
        return S_OK;
    }
    bool GetBool(const QString &key) override { record("GetBool", key); return scalar(key).toBool(); }
    int32_t GetInt(const QString &key) override { record("GetInt", key); return scalar(key).toInt(); }
    double GetDouble(const QString &key) override { record("GetDouble", key); return scalar(key).toDouble(); }
    QString GetString(const QString &key) override { record("GetString", key); return scalar(key).toString(); }
    HRESULT GetBinary(const QString &key, IJSApiCefBinaryValue **out) override
    {
        record("GetBinary", key);
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDictionary(const QString &key, IJSApiCefDictionaryValue **out) override
    {
        record("GetDictionary", key);
        std::lock_guard<std::mutex> l(m);
        // The looked-up record is a temporary that lives until the end of this statement, long
        // enough for handOut to add the caller's reference. An absent key and an entry of another
        // type both give S_FALSE.
        return handOut(map.value(key).dictionary.get(), out);
    }
    HRESULT GetList(const QString &key, IJSApiCefListValue **out) override
    {
        record("GetList", key);
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    bool SetValue(const QString &key, IJSApiCefValue *value) override
    {
        record("SetValue", key);
        auto *fake = dynamic_cast<FakeValue *>(value);
        if (!fake)
            return false;
        // Taken before this dictionary's lock, so the value's lock and this one are not held
        // together. The entry is a copy: later changes to the value do not reach it. An existing
        // entry under the key is overwritten.
        const ValueData d = fake->snapshot();
        std::lock_guard<std::mutex> l(m);
        map.insert(key, d);
        return true;
    }
    bool SetNull(const QString &key) override { record("SetNull", key); put(key, {JSApiCef::VTYPE_NULL, {}, nullptr}); return true; }
    bool SetBool(const QString &key, bool v) override { record("SetBool", key); put(key, {JSApiCef::VTYPE_BOOL, v, nullptr}); return true; }
    bool SetInt(const QString &key, int32_t v) override { record("SetInt", key); put(key, {JSApiCef::VTYPE_INT, v, nullptr}); return true; }
    bool SetDouble(const QString &key, double v) override { record("SetDouble", key); put(key, {JSApiCef::VTYPE_DOUBLE, v, nullptr}); return true; }
    bool SetString(const QString &key, const QString &v) override
    {
        record("SetString", key);
        put(key, {JSApiCef::VTYPE_STRING, v, nullptr});
        return true;
    }
    bool SetBinary(const QString &key, IJSApiCefBinaryValue *) override { record("SetBinary", key); return false; }
    bool SetDictionary(const QString &key, IJSApiCefDictionaryValue *v) override
    {
        record("SetDictionary", key);
        // A dictionary stored in itself would hold a reference to itself, and its count could not
        // fall to zero through its callers' releases.
        if (!v || v == this)
            return false;
        put(key, {JSApiCef::VTYPE_DICTIONARY, {}, qz_stdptr<IJSApiCefDictionaryValue>(v)});
        return true;
    }
    bool SetList(const QString &key, IJSApiCefListValue *) override { record("SetList", key); return false; }

    // Unrecorded copy for IsEqual and Copy. QMap shares its data until one side changes, so taking
    // it is cheap even for a large map.
    QMap<QString, ValueData> entries() { std::lock_guard<std::mutex> l(m); return map; }

private:
    // An absent key gives an invalid QVariant, which the typed getters turn into false, 0 or an
    // empty string. Callers that must tell absent from null need HasKey or GetType.
    QVariant scalar(const QString &key) { std::lock_guard<std::mutex> l(m); return map.value(key).scalar; }
    void put(const QString &key, ValueData d) { std::lock_guard<std::mutex> l(m); map.insert(key, std::move(d)); }

    std::mutex m;
    QMap<QString, ValueData> map;
};

bool FakeValue::IsEqual(IJSApiCefValue *that)
{
    record("IsEqual");
    auto *other = dynamic_cast<FakeValue *>(that);
    if (!other)
        return false;
    if (other == this)
        return true;
    const ValueData a = snapshot(), b = other->snapshot();
    // The types must match before the scalars count, so an int 1 and a double 1.0 are not equal.
    if (a.type != b.type || a.scalar != b.scalar)
        return false;
    if (a.type != JSApiCef::VTYPE_DICTIONARY)
        return true;
    // The snapshots keep both dictionaries alive during this call, and neither value's lock is
    // held while the dictionaries take theirs.
    return a.dictionary && a.dictionary->IsEqual(b.dictionary.get());
}

// The request context lives with the browser fakes (fake_request_context.cpp).

IJSApiCefPostDataElement *newPostDataElement() { return new FakePostDataElement; }
IJSApiCefPostData *newPostData() { return new FakePostData; }
IJSApiCefRequest *newRequest() { return new FakeRequest; }
IJSApiCefRequest *newRequest(int32_t resourceType) { return new FakeRequest(resourceType); }

void setRequestTypes(IJSApiCefRequest *request, int32_t transitionType, int32_t resourceType)
{
    // FakeRequest is defined only in this source file, so other code reaches setTypes through
    // here. Null or another implementation of the interface is silently ignored.
    if (auto *fake = dynamic_cast<FakeRequest *>(request))
        fake->setTypes(transitionType, resourceType);
}
IJSApiCefValue *newValue() { return new FakeValue; }
IJSApiCefDictionaryValue *newDictionaryValue() { return new FakeDictionaryValue; }

} // namespace engine

int64_t liveFakeObjects() { return engine::liveObjects(); }

QVector<FakeCall> fakeCallsOf(IUnknown *object)
{
    if (!object)
        return {};
    // Asks the object for IHostsimFake; one that does not answer it gives an empty list. Neither
    // the query nor the reference counting is recorded, so reading the log does not add to it.
    qz_stdptr<IHostsimFake> fake(object);
    return fake ? fake->fakeCalls() : QVector<FakeCall>();
}

int32_t fakeRefCountOf(IUnknown *object)
{
    if (!object)
        return -1;
    qz_stdptr<IHostsimFake> fake(object);
    // The query's own reference is still held while the count is read. With one outside reference
    // the count is 2 here and the answer is 1; -1 means null or not a fake.
    return fake ? fake->fakeRefCount() - 1 : -1;  // without our own query's reference
}

} // namespace hostsim
