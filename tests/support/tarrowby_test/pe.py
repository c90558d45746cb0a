"""Reading the resources of a Windows executable (PE32 or PE32+) with the standard library only:
the PE headers, the section table and the resource directory tree."""
import struct


class PeError(Exception):
    pass


def read_resources(data, resource_type):
    """Returns [(name id, language id, codepage of the data entry, bytes)] of every resource of a
    numbered type (RT_VERSION, RT_MANIFEST, ...); named resources have name id None."""
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    coff = pe + 4
    section_count, optional_size = struct.unpack_from("<H", data, coff + 2)[0], struct.unpack_from("<H", data, coff + 16)[0]
    optional = coff + 20
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x20B:
        directories = optional + 112
    elif magic == 0x10B:
        directories = optional + 96
    else:
        raise PeError("unknown optional header magic 0x%x" % magic)
    directory_count = struct.unpack_from("<I", data, directories - 4)[0]
    if directory_count < 3:
        raise PeError("no resource directory")
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_rva == 0 or resource_size == 0:
        raise PeError("the file has no resources")

    sections = []
    table = optional + optional_size
    for i in range(section_count):
        _name, virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset_of(rva):
        for address, size, pointer in sections:
            if address <= rva < address + size:
                return pointer + rva - address
        raise PeError("address 0x%x lies in no section" % rva)

    base = offset_of(resource_rva)

    def entries(directory_offset):
        named, numbered = struct.unpack_from("<HH", data, base + directory_offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory_offset + 16 + 8 * i)
            yield name, target

    found = []
    for type_id, type_target in entries(0):
        if type_id != resource_type or not type_target & 0x80000000:
            continue
        for name_id, name_target in entries(type_target & 0x7FFFFFFF):
            if not name_target & 0x80000000:
                continue
            for language, data_entry in entries(name_target & 0x7FFFFFFF):
                if data_entry & 0x80000000:
                    continue
                rva, size, codepage, _reserved = struct.unpack_from("<IIII", data, base + data_entry)
                start = offset_of(rva)
                found.append((None if name_id & 0x80000000 else name_id, language, codepage, data[start:start + size]))
    return found
