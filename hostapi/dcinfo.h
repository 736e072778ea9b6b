#pragma once
// The host's data-collection client. Events go to the host with the share of
// them it should keep; the sampling is the host's.

#include "base/export.h"

#include <QHash>
#include <QString>

// Keep one event in this many.
enum VDcProbability : int {
    VDcProbability_1 = 1,
    VDcProbability_100 = 100,
    VDcProbability_1000 = 1000,
};

class VHOST_API VDcInfoC {
public:
    // The process-wide client, or null while the host has none.
    static VDcInfoC *instance();

    // True once the client may take events.
    virtual bool isPolished();
    virtual void postGeneralEvent(const QString &name, const QHash<QString, QString> &fields, unsigned int value1,
                                  unsigned int value2, VDcProbability probability, bool flag);

    VDcInfoC(const VDcInfoC &) = delete;
    VDcInfoC &operator=(const VDcInfoC &) = delete;

protected:
    VDcInfoC();
    virtual ~VDcInfoC();
};
