#pragma once
// An immutable index of URL prefixes (a trie over UTF-16 units). One walk of
// a URL finds every entry whose prefix starts it, in the order the entries
// were added. A factory builds a new index when its list changes and swaps
// it in under its list lock; lookups take a reference and walk it unlocked.

#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vres {

template <class Value>
class VPrefixIndex {
public:
    using Entry = QPair<QString, Value>;
    using List = QList<Entry>;

    VPrefixIndex() : m_nodes(1) {}
    explicit VPrefixIndex(List entries) : m_entries(std::move(entries)), m_nodes(1)
    {
        for (int i = 0; i < m_entries.size(); ++i)
            insert(m_entries.at(i).first, i);
    }

    const List &entries() const { return m_entries; }

    // Positions in entries() of every prefix the URL starts with, ascending.
    std::vector<int> match(const QString &url) const
    {
        std::vector<int> found;
        int node = 0;
        collect(node, found);
        for (const QChar c : url) {
            node = child(node, c.unicode());
            if (node < 0)
                break;
            collect(node, found);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    struct Node {
        std::vector<std::pair<char16_t, int>> children;  // sorted by unit
        std::vector<int> ends;                           // entries ending here
    };

    int child(int node, char16_t unit) const
    {
        const auto &children = m_nodes[size_t(node)].children;
        const auto it = std::lower_bound(children.begin(), children.end(), unit,
                                         [](const std::pair<char16_t, int> &c, char16_t u) { return c.first < u; });
        return it != children.end() && it->first == unit ? it->second : -1;
    }

    void insert(const QString &prefix, int entry)
    {
        int node = 0;
        for (const QChar c : prefix) {
            const char16_t unit = c.unicode();
            int next = child(node, unit);
            if (next < 0) {
                next = int(m_nodes.size());
                m_nodes.emplace_back();
                auto &children = m_nodes[size_t(node)].children;
                const auto at = std::lower_bound(
                    children.begin(), children.end(), unit,
                    [](const std::pair<char16_t, int> &e, char16_t u) { return e.first < u; });
                children.insert(at, {unit, next});
            }
            node = next;
        }
        m_nodes[size_t(node)].ends.push_back(entry);
    }

    void collect(int node, std::vector<int> &found) const
    {
        const auto &ends = m_nodes[size_t(node)].ends;
        found.insert(found.end(), ends.begin(), ends.end());
    }

    List m_entries;
    std::vector<Node> m_nodes;
};

template <class Value>
using VPrefixIndexPtr = std::shared_ptr<const VPrefixIndex<Value>>;

} // namespace vres
