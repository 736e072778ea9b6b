// What the renderer sends: message names, the script-exception list (short,
// long, any value types) and the account sender check on page URLs.
#include "fuzz/fuzz_check.h"
#include "handler/renderer_messages.h"
#include "hostapi/cef_objects.h"

#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>

namespace {

// A list read from the bytes: each entry a type byte and a value; reads of
// a missing index or another type answer the empty value, as the engine's.
class BytesList final : public IJSApiCefListValue {
public:
    // The defaults form a null entry, which at() also hands out for an index past the end.
    struct Entry {
        int32_t type = JSApiCef::VTYPE_NULL;
        bool b = false;
        int32_t i = 0;
        double d = 0;
        QString s;
    };
    QVector<Entry> entries;

    HRESULT QueryInterface(REFIID, void **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count stays at 1 because the list lives on the fuzz function's stack, so Release must
    // not free it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool IsValid() override { return true; }
    size_t GetSize() override { return size_t(entries.size()); }
    bool SetSize(size_t) override { return false; }
    int32_t GetType(size_t index) override { return at(index).type; }
    bool GetBool(size_t index) override { return at(index).type == JSApiCef::VTYPE_BOOL && at(index).b; }
    int32_t GetInt(size_t index) override { return at(index).type == JSApiCef::VTYPE_INT ? at(index).i : 0; }
    double GetDouble(size_t index) override { return at(index).type == JSApiCef::VTYPE_DOUBLE ? at(index).d : 0; }
    QString GetString(size_t index) override
    {
        return at(index).type == JSApiCef::VTYPE_STRING ? at(index).s : QString();
    }
    bool SetBool(size_t, bool) override { return false; }
    bool SetInt(size_t, int32_t) override { return false; }
    bool SetDouble(size_t, double) override { return false; }
    bool SetString(size_t, const QString &) override { return false; }

private:
    // The index is compared as size_t before it is narrowed to int, so a huge index gives the
    // empty entry and not a negative position.
    Entry at(size_t index) const { return index < size_t(entries.size()) ? entries.at(int(index)) : Entry(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Name and URLs: the bytes split at the first two zero bytes.
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    // value(n) answers an empty array for a missing part: "a", a zero byte and "b" give name a,
    // frame URL b and an empty account URL.
    const QList<QByteArray> parts = all.split('\0');
    const QString name = QString::fromUtf8(parts.value(0));
    const QString frameUrl = QString::fromUtf8(parts.value(1));
    const QString accountUrl = QString::fromUtf8(parts.value(2));

    const VRendererMessages::Kind kind = VRendererMessages::kind(name);
    // The check runs one way: the kind implies the prefix, but a name with the prefix need not be
    // of this kind.
    if (kind == VRendererMessages::Kind::AccountApi)
        FUZZ_CHECK(name.startsWith(QLatin1String("luminternalaccountapi")));
    if (kind == VRendererMessages::Kind::ScriptException)
        FUZZ_CHECK(name.size() == 23);

    if (VRendererMessages::isAccountSender(frameUrl, accountUrl))
        FUZZ_CHECK(frameUrl.startsWith(QLatin1String("https:"), Qt::CaseInsensitive));

    BytesList list;
    // An entry takes a type byte, a length byte and up to that many payload bytes. Bytes 03 02 41
    // 42 give type 3, s = "AB", i = 0x4142 = 16706 and d = 16706 / 7.
    for (size_t pos = 0; pos + 2 <= size && list.entries.size() < 40;) {
        BytesList::Entry e;
        e.type = data[pos] % 6;
        const uint8_t length = data[pos + 1];
        pos += 2;
        // The loop condition keeps size - pos from wrapping below zero; a length beyond the end is
        // cut to the bytes that remain.
        const size_t take = std::min<size_t>(length, size - pos);
        const QByteArray bytes(reinterpret_cast<const char *>(data + pos), int(take));
        pos += take;
        e.b = !bytes.isEmpty() && bytes[0] != 0;
        // Up to four leading bytes are read big-endian: eight hex digits are the most that fit 32
        // bits, so FF FF FF FF becomes -1.
        e.i = bytes.isEmpty() ? 0 : int32_t(bytes.toHex().left(8).toUInt(nullptr, 16));
        e.d = double(e.i) / 7;
        e.s = QString::fromUtf8(bytes);
        list.entries.push_back(e);
    }
    const VxWebViewJavaScriptException e = VRendererMessages::exceptionFromList(&list);
    FUZZ_CHECK(e.stackTrace.size() == 10);
    // GetString(1) is empty for a short list or a non-string entry, so the message must be empty
    // then as well.
    FUZZ_CHECK(e.message == list.GetString(1));
    FUZZ_CHECK(VRendererMessages::exceptionFromList(nullptr).stackTrace.size() == 10);
    return 0;
}
