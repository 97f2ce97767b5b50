// Keeps the zip library non-empty until its writer and reader sources arrive.
namespace vellumark::zip_detail {
int zip_library_anchor() { return 0; }
}
