#pragma once
// The names of the running processes, as the status log's process switch
// looks for them. Tests replace the lister.

#include <QStringList>
#include <memory>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

namespace zol {

class ProcessLister {
public:
    virtual ~ProcessLister() = default;
    // Each process's executable name: the base name of the first word of its
    // command line where that can be read, else the kernel's short name.
    // Throws nothing; an unreadable process is skipped.
    virtual QStringList Names() const;
};

class FixedProcessLister : public ProcessLister {
public:
    explicit FixedProcessLister(QStringList names) : m_names(std::move(names)) {}
    QStringList Names() const override { return m_names; }
    QStringList m_names;
};

inline Seam<ProcessLister> processListerSeam;  // /proc until a test installs its own
const ProcessLister& processLister();
inline const ProgramState::Registrar processListerReset{ProgramState::Stage::Seams, [] { processListerSeam.set(nullptr); }};

}  // namespace zol
