// Prints a Parquet file as hyparquet reads it: row count, column schema and rows, as JSON.
import { asyncBufferFromFile, parquetMetadataAsync, parquetReadObjects } from 'hyparquet'
import { compressors } from 'hyparquet-compressors'

const file = await asyncBufferFromFile(process.argv[2])
const metadata = await parquetMetadataAsync(file)
const rows = await parquetReadObjects({ file, compressors })
const columns = metadata.schema.slice(1).map(s => ({ name: s.name, type: s.type, logical: s.logical_type?.type ?? null }))
console.log(JSON.stringify({ num_rows: Number(metadata.num_rows), columns, rows }, (k, v) => {
  if (typeof v === 'bigint') return v.toString()
  if (typeof v === 'number' && Number.isNaN(v)) return 'NaN'
  return v
}))
