// Link and CGI settings: where links to other pages point, the writers
// of every kind of link, and the signature at the end of the page.
#pragma once

#include <string>

namespace parvane {

extern std::string cgibase;
extern std::string parvanepath;
extern char sep;

void set_cgibase(const char *host);
void set_lynxcgibase(const char *dir);
void set_parvanepath(const char *path);
void set_separator(char c);
void reset_cgibase();

// Link writers: each writes one anchor straight to standard output.
void man_page_html(const char *sec, const char *name);
void include_file_html(const char *file);
void ftp_html(const char *host);
void www_html(const char *host);
void mailto_html(const char *addr);
void url_html(const char *url);

// The signature line, written once after the index.
void print_sig();

}  // namespace parvane
