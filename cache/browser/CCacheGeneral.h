#pragma once
// The "Cache File Properties" sheet of a cached document: one page, `CCacheGeneral` (dialog 130,
// "General"), with the document's date, MIME type, address and size in read-only fields.

#include "cache/CacheHeader.h"

#include <QtWidgets/QWidget>
#include <string>

class QLineEdit;

namespace cache {

class CCacheGeneral : public QWidget {
    Q_OBJECT

public:
    explicit CCacheGeneral(QWidget* parent = nullptr);

    // The four members, in their order; all start empty.
    std::string date;
    std::string mimeType;
    std::string url;
    std::string size;

    /// Puts the members into the fields.
    void UpdateFields();

private:
    QLineEdit* m_date;
    QLineEdit* m_mimeType;
    QLineEdit* m_url;
    QLineEdit* m_size;
};

/// Shows the sheet modally for the document `url` with the fields of its stored header.
void ShowCacheFileProperties(QWidget* parent, const std::string& url, const CacheFileHeader& header);

} // namespace cache
