// A vector PDF from the SVG annotation layer, text kept as text.
#ifndef SIGARBOR_APPS_PDF_EXPORT_H
#define SIGARBOR_APPS_PDF_EXPORT_H

#include <string>

// Renders svgFile into pdfFile; on failure returns false with a message for a user.
bool WriteSvgAsPdf(const std::string &svgFile, const std::string &pdfFile, std::string *error);

#endif
