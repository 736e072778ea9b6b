// Stand-in for the host suite's cloud file dialog library: each dialog
// object runs a plain modal QFileDialog from the options it was given and
// records what it saw into the simulated host.
#include "hostapi/cloud_file_dialog.h"
#include "hostsim/cloud_file_dialog_state.h"

#include <QFileDialog>
#include <QPointer>

namespace {

// Answers a file-dialog request either from a scripted list or by running a real modal dialog, and
// reports each step to the simulated host under the id taken at construction.
// CreateCfdInputBoxProxy makes the object, init stores the options and exec uses them, so init has
// to come first or the dialog runs without title, folder or filters. The same list of paths goes
// to the record, the completion and the return value.
class SimCfdInputBoxProxy final : public ICfdInputBoxProxy {
public:
    SimCfdInputBoxProxy() : m_id(hostsim::cloud::dialogCreated()) {}
    ~SimCfdInputBoxProxy() override { hostsim::cloud::dialogDestroyed(m_id); }

    void init(int kind, int flags, const Options &options, const Options &extra, int reserved) override
    {
        m_options = options;
        hostsim::cloud::recordInit(m_id, kind, flags, options, extra, reserved);
    }

    QStringList exec(QWidget *parent, bool execFlag, const Completion &completion) override
    {
        hostsim::cloud::recordExec(m_id, reinterpret_cast<quintptr>(parent), execFlag, bool(completion));
        const std::optional<QStringList> scripted = hostsim::cloud::scriptedAnswer();
        // A scripted empty list still counts as an answer and shows no dialog.
        const QStringList chosen = scripted ? *scripted : runDialog(parent);
        // Recorded before the completion runs, so code called from there already finds the choice
        // in the record.
        hostsim::cloud::recordChosen(m_id, chosen);
        if (completion)
            completion(chosen);
        return chosen;
    }

private:
    QStringList runDialog(QWidget *parent) const
    {
        // On the heap: a receiver may delete the parent, and the dialog
        // with it, while the dialog runs.
        QPointer<QFileDialog> dialog = new QFileDialog(parent, m_options.value(QStringLiteral("Title")),
                                                       m_options.value(QStringLiteral("InitialDir")));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Choosing a folder wins over multiple selection when both options are "1".
        if (m_options.value(QStringLiteral("IsOpenDirDialog")) == QLatin1String("1"))
            dialog->setFileMode(QFileDialog::Directory);
        else if (m_options.value(QStringLiteral("AllowMultiSel")) == QLatin1String("1"))
            dialog->setFileMode(QFileDialog::ExistingFiles);
        else
            dialog->setFileMode(QFileDialog::ExistingFile);
        // "Images (*.png);;All (*)" becomes two filters. A missing option gives an empty list, and
        // the dialog keeps its own default.
        const QStringList filters =
            m_options.value(QStringLiteral("Filters")).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        const QString initialName = m_options.value(QStringLiteral("InitialName"));
        if (!initialName.isEmpty())
            dialog->selectFile(initialName);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        // The pointer turns null if the dialog was deleted during exec; the result is then an
        // empty list, like a cancel.
        if (!dialog)
            return QStringList();
        const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
        delete dialog.data();
        return chosen;
    }

    const int m_id;
    Options m_options;
};

} // namespace

// C linkage keeps the exported name undecorated, so it can be looked up by name at run time.
extern "C" VX_DECL_EXPORT ICfdInputBoxProxy *CreateCfdInputBoxProxy()
{
    return new SimCfdInputBoxProxy;
}
