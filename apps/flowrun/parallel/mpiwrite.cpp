// One file written by every process at once (see mpiwrite.h). Messages of
// any size go in pieces of at most kPiece bytes, so no count overflows an
// int; between two processes they arrive in the order sent.
#include "mpiwrite.h"

#include <mpi.h>

#include <cstring>
#include <string>

static const uint64_t kPiece = (uint64_t)1 << 30;

struct tParFile {
  int rank, size;
  int inPlace;     // the first process writes its stream in place, in order
  FILE *stream;    // the first process's stream then
  MPI_File fh;     // otherwise the temporary, open on every process
  uint64_t at;     // the file's bytes so far (the same on every process)
  int failed;      // a write of this process failed
};

namespace {

// Bytes to every process and from every one: out[d] .. from[d + 1] of base
// to process d; what arrives from s into in[s].
struct tSpread {
  int size;
  std::vector<MPI_Request> requests;
  void post(const char *base, const std::vector<uint64_t> &from, std::vector<std::vector<char>> *in,
            int rank) {
    std::vector<uint64_t> mine(size), theirs(size);
    for (int d = 0; d < size; d++) mine[d] = from[d + 1] - from[d];
    MPI_Alltoall(mine.data(), 1, MPI_UINT64_T, theirs.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
    in->assign(size, std::vector<char>());
    for (int s = 0; s < size; s++) {
      (*in)[s].resize(theirs[s]);
      if (s == rank) {
        if (theirs[s]) memcpy((*in)[s].data(), base + from[s], theirs[s]);
        continue;
      }
      for (uint64_t at = 0; at < theirs[s]; at += kPiece) receive(&(*in)[s][at], theirs[s] - at, s);
    }
    for (int d = 0; d < size; d++)
      for (uint64_t at = 0; d != rank && at < mine[d]; at += kPiece)
        send(base + from[d] + at, mine[d] - at, d);
    MPI_Waitall((int)requests.size(), requests.data(), MPI_STATUSES_IGNORE);
    requests.clear();
  }
  void receive(char *to, uint64_t left, int from) {
    requests.emplace_back();
    MPI_Irecv(to, (int)(left < kPiece ? left : kPiece), MPI_BYTE, from, 7, MPI_COMM_WORLD,
              &requests.back());
  }
  void send(const char *data, uint64_t left, int to) {
    requests.emplace_back();
    MPI_Isend(data, (int)(left < kPiece ? left : kPiece), MPI_BYTE, to, 7, MPI_COMM_WORLD,
              &requests.back());
  }
};

}  // namespace

tParFile *ParFile_Open(tOutFile *f) {
  int rank, size;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int mode = rank == 0 && f ? (f->tmp ? 1 : 2) : 0;  // 1 through MPI-IO, 2 in place
  MPI_Bcast(&mode, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (mode == 0) return nullptr;
  tParFile *p = new tParFile{rank, size, mode == 2, rank == 0 ? f->file : nullptr, nullptr, 0, 0};
  if (p->inPlace) return p;
  std::string tmp = rank == 0 ? f->tmp : "";
  uint64_t n = tmp.size();
  MPI_Bcast(&n, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  tmp.resize(n);
  MPI_Bcast(&tmp[0], (int)n, MPI_CHAR, 0, MPI_COMM_WORLD);
  int ok = MPI_File_open(MPI_COMM_WORLD, tmp.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &p->fh) ==
           MPI_SUCCESS;
  int all = ok;
  MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (all) return p;
  if (ok) MPI_File_close(&p->fh);
  delete p;
  return nullptr;
}

// This process's bytes at offset of the file (MPI-IO).
static void writeAt(tParFile *p, uint64_t offset, const char *data, uint64_t n) {
  for (uint64_t done = 0; done < n && !p->failed; done += kPiece) {
    int k = (int)(n - done < kPiece ? n - done : kPiece);
    MPI_Status status;
    int written = 0;
    if (MPI_File_write_at(p->fh, (MPI_Offset)(offset + done), data + done, k, MPI_BYTE,
                          &status) != MPI_SUCCESS ||
        MPI_Get_count(&status, MPI_BYTE, &written) != MPI_SUCCESS || written != k)
      p->failed = 1;
  }
}

// Every process's block in process order into the first one's stream.
static void streamBlocks(tParFile *p, const std::vector<char> &block) {
  if (p->rank != 0) {
    uint64_t n = block.size();
    MPI_Send(&n, 1, MPI_UINT64_T, 0, 8, MPI_COMM_WORLD);
    for (uint64_t at = 0; at < n; at += kPiece)
      MPI_Send(block.data() + at, (int)(n - at < kPiece ? n - at : kPiece), MPI_BYTE, 0, 8,
               MPI_COMM_WORLD);
    return;
  }
  if (!block.empty()) fwrite(block.data(), 1, block.size(), p->stream);
  std::vector<char> other;
  for (int s = 1; s < p->size; s++) {
    uint64_t n = 0;
    MPI_Recv(&n, 1, MPI_UINT64_T, s, 8, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    other.resize(n);
    for (uint64_t at = 0; at < n; at += kPiece)
      MPI_Recv(other.data() + at, (int)(n - at < kPiece ? n - at : kPiece), MPI_BYTE, s, 8,
               MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (n) fwrite(other.data(), 1, n, p->stream);
  }
}

// This process's block at its place: its offset from the blocks before it.
static void writeBlock(tParFile *p, const std::vector<char> &block) {
  uint64_t n = block.size(), before = 0, total = 0;
  MPI_Exscan(&n, &before, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  if (p->rank == 0) before = 0;
  MPI_Allreduce(&n, &total, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  if (p->inPlace) streamBlocks(p, block);
  else writeAt(p, p->at + before, block.data(), n);
  p->at += total;
}

void ParFile_Text(tParFile *p, const char *text, size_t n) {
  std::vector<char> block;
  if (p->rank == 0) block.assign(text, text + n);
  writeBlock(p, block);
}

// The first record of process r's block of count records.
static uint64_t blockStart(uint64_t count, int r, int size) {
  return (uint64_t)((unsigned __int128)count * (unsigned)r / (unsigned)size);
}

// The records of this process's block, received from every process, laid
// out in order; a record missing or given twice fails the file.
static std::vector<char> layOut(tParFile *p, uint64_t first, uint64_t n,
                                const std::vector<std::vector<char>> &index,
                                const std::vector<std::vector<char>> &length,
                                const std::vector<std::vector<char>> &text) {
  std::vector<uint64_t> at(n + 1, 0);
  std::vector<uint8_t> seen(n, 0);
  for (int s = 0; s < p->size; s++) {
    size_t k = index[s].size() / 8;
    for (size_t i = 0; i < k; i++) {
      uint64_t g;
      uint32_t len;
      memcpy(&g, &index[s][8 * i], 8);
      memcpy(&len, &length[s][4 * i], 4);
      if (g < first || g - first >= n || seen[g - first]++) p->failed = 1;
      else at[g - first + 1] = len;
    }
  }
  for (uint64_t i = 0; i < n; i++) {
    if (!seen[i]) p->failed = 1;
    at[i + 1] += at[i];
  }
  std::vector<char> block(at[n]);
  for (int s = 0; s < p->size && !p->failed; s++) {
    size_t k = index[s].size() / 8, from = 0;
    for (size_t i = 0; i < k; i++) {
      uint64_t g;
      memcpy(&g, &index[s][8 * i], 8);
      uint64_t len = at[g - first + 1] - at[g - first];
      memcpy(&block[at[g - first]], &text[s][from], len);
      from += len;
    }
  }
  return block;
}

void ParFile_Records(tParFile *p, uint64_t count, const tParRecords &mine) {
  std::vector<uint64_t> records(p->size + 1, 0), bytes(p->size + 1, 0);
  size_t k = 0;
  for (int d = 0; d < p->size; d++) {
    uint64_t end = blockStart(count, d + 1, p->size);
    records[d + 1] = records[d], bytes[d + 1] = bytes[d];
    for (; k < mine.index.size() && mine.index[k] < end; k++)
      records[d + 1]++, bytes[d + 1] += mine.length[k];
  }
  if (k != mine.index.size()) p->failed = 1;  // a record beyond the section
  std::vector<uint64_t> indexBytes(records), lengthBytes(records);
  for (uint64_t &b : indexBytes) b *= 8;
  for (uint64_t &b : lengthBytes) b *= 4;
  tSpread spread{p->size, {}};
  std::vector<std::vector<char>> index, length, text;
  spread.post((const char *)mine.index.data(), indexBytes, &index, p->rank);
  spread.post((const char *)mine.length.data(), lengthBytes, &length, p->rank);
  spread.post(mine.text.data(), bytes, &text, p->rank);
  uint64_t first = blockStart(count, p->rank, p->size);
  std::vector<char> block =
      layOut(p, first, blockStart(count, p->rank + 1, p->size) - first, index, length, text);
  writeBlock(p, block);
}

int ParFile_Close(tParFile *p) {
  if (!p->inPlace) {
    if (MPI_File_sync(p->fh) != MPI_SUCCESS) p->failed = 1;
    if (MPI_File_close(&p->fh) != MPI_SUCCESS) p->failed = 1;
  } else if (p->rank == 0 && ferror(p->stream)) {
    p->failed = 1;
  }
  int failed = p->failed, any = 0;
  MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  delete p;
  return !any;
}
